// The Advanced tab: moving the front app's document, and the accessibility it needs. Full
// Disk Access has no counterpart on this system, so its section is not shown.
import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Kestrin

SettingsForm {
    id: tab
    required property SettingsTabState tabState

    SettingsSection {
        title: "Front document"
        Toggle {
            text: "Move the front app's document with the hotkey"
            checked: tab.tabState.useFrontDocument
            focusPolicy: Qt.NoFocus
            onToggled: tab.tabState.useFrontDocument = checked
        }
        RowLayout {
            Layout.fillWidth: true
            Text {
                text: "Accessibility: "
                color: Theme.text
                font.pixelSize: 13
            }
            Text {
                objectName: "accessibilityState"
                text: tab.vm.trusted ? "Granted" : "Not granted"
                color: tab.vm.trusted ? Theme.secondary : Theme.warning
                font.pixelSize: 13
                Layout.leftMargin: -6
            }
            Item { Layout.fillWidth: true }
            Button {
                visible: !tab.vm.trusted
                text: "Grant Access…"
                leftPadding: 12
                rightPadding: 12
                focusPolicy: Qt.NoFocus
                onClicked: tab.vm.grantAccessibility()
            }
        }
        Caption {
            text: "Kestrin reads the front window and the file manager's selection through the desktop's accessibility bus."
        }
        Caption {
            visible: text.length > 0
            text: tab.vm.accessibilityNote
        }
    }
}
