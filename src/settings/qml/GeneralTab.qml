// The General tab: the global hotkey with its recorder, then launch at login, the move sound,
// the folder opener and the highlight colour; and the update checks.
import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Kestrin

SettingsForm {
    id: tab
    required property SettingsTabState tabState

    SettingsSection {
        title: "Hotkey"
        RowLayout {
            Layout.fillWidth: true
            Text {
                objectName: "hotkeyText"
                Layout.fillWidth: true
                text: tab.vm.recording ? "Press a shortcut… (Esc to cancel)" : tab.vm.hotkeyText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: tab.vm.recording ? 15 : 19
                font.weight: tab.vm.recording ? Font.Normal : Font.DemiBold
                color: tab.vm.recording ? Theme.secondary : Theme.text
            }
            Button {
                objectName: "recordButton"
                text: tab.vm.recording ? "Cancel" : "Record…"
                focusPolicy: Qt.NoFocus
                onClicked: tab.vm.recording ? tab.vm.stopRecording() : tab.vm.startRecording()
            }
        }
        Caption {
            objectName: "hotkeyProblem"
            error: true
            visible: text.length > 0
            text: tab.vm.hotkeyProblem
        }
        Caption { text: tab.tabState.onScreen("Must include at least one of ⌘ ⌃ ⌥.") }
        // A Wayland session: the desktop runs the shortcut; what the user does about it.
        Caption {
            objectName: "shortcutSetupNote"
            visible: text.length > 0
            text: tab.vm.shortcutSetupNote
        }
        TextField {
            objectName: "shortcutSetupLine"
            Layout.fillWidth: true
            visible: text.length > 0
            readOnly: true
            selectByMouse: true
            text: tab.vm.shortcutSetupLine
            // The line's start (the key) is what tells it apart: show it, not its end.
            onTextChanged: cursorPosition = 0
            Component.onCompleted: cursorPosition = 0
        }
        Button {
            objectName: "bindShortcut"
            visible: tab.vm.shortcutSetupBindable
            text: "Add to Keyboard Settings"
            focusPolicy: Qt.NoFocus
            onClicked: tab.vm.bindDesktopShortcut()
        }
    }

    SettingsSection {
        title: "General"
        Toggle {
            objectName: "launchAtLogin"
            text: "Launch at login"
            checked: tab.vm.launchAtLogin
            focusPolicy: Qt.NoFocus
            onToggled: tab.vm.setLaunchAtLogin(checked)
        }
        Caption {
            error: true
            visible: text.length > 0
            text: tab.vm.loginError
        }
        Toggle {
            text: "Play a sound when files move"
            checked: tab.tabState.playSound
            focusPolicy: Qt.NoFocus
            onToggled: tab.tabState.playSound = checked
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                text: "Open folders in:"
                Layout.preferredWidth: 112
                color: Theme.text
                font.pixelSize: 13
            }
            ComboBox {
                id: opener
                objectName: "openerPicker"
                Layout.fillWidth: true
                model: tab.tabState.openers
                textRole: "name"
                valueRole: "tag"
                currentIndex: tab.tabState.openerIndex
                focusPolicy: Qt.NoFocus
                onActivated: index => {
                    tab.tabState.chooseOpener(model[index].tag)
                    currentIndex = Qt.binding(() => tab.tabState.openerIndex)
                }
                contentItem: RowLayout {
                    spacing: 6
                    IconView {
                        id: shownIcon
                        Layout.leftMargin: 8
                        readonly property var entry: opener.currentIndex >= 0 ? opener.model[opener.currentIndex] : null
                        visible: !!entry && entry.hasIcon
                        icon: entry ? entry.icon : undefined
                        implicitWidth: 16
                        implicitHeight: 16
                    }
                    Text {
                        Layout.fillWidth: true
                        Layout.leftMargin: shownIcon.visible ? 0 : 8
                        text: opener.displayText
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.text
                        font.pixelSize: 13
                    }
                }
                delegate: ItemDelegate {
                    id: entry
                    required property var modelData
                    required property int index
                    width: opener.width
                    enabled: !modelData.divider
                    height: modelData.divider ? 9 : implicitHeight
                    highlighted: opener.highlightedIndex === index
                    contentItem: Item {
                        implicitHeight: 20
                        Rectangle {
                            visible: entry.modelData.divider
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width
                            height: 1
                            color: Theme.separator
                        }
                        Row {
                            visible: !entry.modelData.divider
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 6
                            IconView {
                                visible: entry.modelData.hasIcon
                                icon: entry.modelData.icon
                                width: 16
                                height: 16
                            }
                            Text {
                                text: entry.modelData.name
                                textFormat: Text.PlainText
                                color: entry.highlighted ? "#ffffff" : Theme.text
                                font.pixelSize: 13
                            }
                        }
                    }
                }
            }
        }
        Caption {
            text: tab.tabState.onScreen("Used when Kestrin opens a folder (Return when nothing is selected, or ⌘O).")
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                text: "Highlight colour:"
                Layout.preferredWidth: 112
                color: Theme.text
                font.pixelSize: 13
            }
            ComboBox {
                Layout.fillWidth: true
                model: ["Kestrin", tab.tabState.onScreen("Match macOS")]
                leftPadding: 8
                currentIndex: tab.tabState.highlight
                focusPolicy: Qt.NoFocus
                onActivated: index => tab.tabState.highlight = index
            }
        }
    }

    UpdatesSection {}
}
