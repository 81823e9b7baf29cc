// The Welcome window: the hotkey as keycaps, the live checklist and Done.
import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Kestrin
import Kestrin.Settings

Pane {
    id: root
    required property WelcomeModel model
    required property SettingsTabState texts
    required property string hotkey
    required property var keycaps
    signal done
    padding: 28
    implicitWidth: 560
    palette: Theme.palette
    background: Rectangle { color: Theme.window }
    focus: true
    Keys.onReturnPressed: root.done()
    Keys.onEnterPressed: root.done()

    ColumnLayout {
        width: root.availableWidth
        spacing: 18

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            IconView {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 96
                implicitHeight: 96
                icon: root.texts.appIcon
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "Welcome to Kestrin"
                font.pixelSize: 26
                font.bold: true
                color: Theme.text
            }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "Move files to any folder — or point any Save or Open window there — in a few keystrokes."
                color: Theme.secondary
                font.pixelSize: 13
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            Row {
                objectName: "keycaps"
                Layout.alignment: Qt.AlignHCenter
                spacing: 6
                Repeater {
                    model: root.keycaps
                    delegate: Rectangle {
                        required property string modelData
                        width: Math.max(40, cap.implicitWidth + (modelData.length > 1 ? 16 : 0))
                        height: 40
                        radius: 8
                        color: Theme.group
                        border.color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.18)
                        Rectangle { // the shadow below the cap
                            z: -1
                            x: 0; y: 1.5
                            width: parent.width; height: parent.height
                            radius: 8
                            color: "#1f000000"
                        }
                        Text {
                            id: cap
                            anchors.centerIn: parent
                            text: parent.modelData
                            textFormat: Text.PlainText
                            font.pixelSize: 20
                            font.weight: Font.Medium
                            color: Theme.text
                        }
                    }
                }
            }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: root.texts.onScreen("Press it anywhere: in Finder, in an open document, or in a Save window.")
                textFormat: Text.PlainText
                color: Theme.secondary
                font.pixelSize: 12
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: rows.implicitHeight
            radius: 10
            color: Theme.group
            border.color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.1)
            ColumnLayout {
                id: rows
                width: parent.width
                spacing: 0
                ChecklistRow {
                    objectName: "accessibilityRow"
                    symbol: "hand.raised"
                    title: "Accessibility"
                    why: root.model.accessibilityNote.length > 0
                         ? root.model.accessibilityNote
                         : "Lets Kestrin see the file you selected or have open, and switch Save windows."
                    done: root.model.accessibility
                    Button {
                        text: "Allow…"
                        focusPolicy: Qt.NoFocus
                        onClicked: root.model.allowAccessibility()
                    }
                }
                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }
                ChecklistRow {
                    symbol: "folder"
                    title: root.texts.onScreen("Finder access")
                    why: root.model.selectionNote.length > 0
                         ? root.texts.onScreen(root.model.selectionNote)
                         : root.model.finderNote.length > 0
                           ? root.model.finderNote
                           : root.texts.onScreen("Lets Kestrin read your Finder selection.")
                    done: root.model.finder && root.model.selectionNote.length === 0
                    Text {
                        visible: root.model.selectionNote.length > 0
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Unavailable"
                        font.pixelSize: 13
                        color: Theme.secondary
                    }
                    Button {
                        visible: root.model.selectionNote.length === 0
                        text: "Allow…"
                        focusPolicy: Qt.NoFocus
                        onClicked: root.model.allowFinder()
                    }
                }
                Rectangle {
                    visible: root.model.keyConsent.shown
                    Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator
                }
                ChecklistRow {
                    objectName: "keyConsentRow"
                    visible: root.model.keyConsent.shown
                    symbol: "keyboard"
                    title: "Remote desktop keys"
                    why: root.model.keyConsent.problem.length > 0
                         ? root.model.keyConsent.problem + " " + root.model.keyConsent.note
                         : root.model.keyConsent.note
                    whyIsError: root.model.keyConsent.problem.length > 0
                    done: root.model.keyConsent.granted
                    Text {
                        visible: root.model.keyConsent.asking
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.model.keyConsent.state
                        font.pixelSize: 13
                        color: Theme.secondary
                    }
                    Button {
                        visible: root.model.keyConsent.canAsk
                        text: "Allow…"
                        Accessible.name: "Allow remote desktop keys"
                        // A screen reader's press asks too (the desktop is asked once).
                        Accessible.onPressAction: root.model.allowKeys()
                        focusPolicy: Qt.NoFocus
                        onClicked: root.model.allowKeys()
                    }
                }
                Rectangle {
                    visible: root.model.shortcutNote.length > 0
                    Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator
                }
                ChecklistRow {
                    objectName: "shortcutRow"
                    visible: root.model.shortcutNote.length > 0
                    symbol: "keyboard"
                    title: "Shortcut"
                    why: root.model.shortcutNote
                    done: root.model.shortcutDone
                    Button {
                        visible: root.model.shortcutBindable
                        text: "Add…"
                        focusPolicy: Qt.NoFocus
                        onClicked: root.model.bindShortcut()
                    }
                }
                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }
                ChecklistRow {
                    symbol: "power"
                    title: "Open at login"
                    why: root.model.loginError.length > 0 ? root.model.loginError
                                                          : root.texts.onScreen("Keeps Kestrin ready in the menu bar.")
                    whyIsError: root.model.loginError.length > 0
                    done: root.model.openAtLogin
                    Toggle {
                        focusPolicy: Qt.NoFocus
                        checked: root.model.openAtLogin
                        onToggled: root.model.setOpenAtLogin(checked)
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                text: root.texts.onScreen("Try it: select a file in Finder and press ") + root.hotkey
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.secondary
                font.pixelSize: 12
            }
            Button {
                text: "Done"
                highlighted: true
                focusPolicy: Qt.NoFocus
                implicitWidth: 90
                implicitHeight: 32
                onClicked: root.done()
            }
        }
    }
}
