// The Advanced tab: moving the front app's document, and the accessibility it needs; where the
// desktop hands out keys only with the user's consent, the remote desktop switch. Full Disk
// Access has no counterpart on this system, so its section is not shown.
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

    SettingsSection {
        objectName: "keyConsentSection"
        title: "Keys"
        visible: tab.vm.keyConsent.shown
        Toggle {
            objectName: "keyConsentSwitch"
            text: "Press keys through the desktop's remote desktop"
            checked: tab.vm.keyConsent.wanted
            focusPolicy: Qt.NoFocus
            onToggled: tab.vm.setKeyConsentWanted(checked)
        }
        RowLayout {
            Layout.fillWidth: true
            Text {
                text: "Remote desktop: "
                color: Theme.text
                font.pixelSize: 13
            }
            Text {
                objectName: "keyConsentState"
                text: tab.vm.keyConsent.state
                color: tab.vm.keyConsent.granted ? Theme.secondary : Theme.warning
                font.pixelSize: 13
                Layout.leftMargin: -6
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "keyConsentButton"
                visible: tab.vm.keyConsent.wanted && tab.vm.keyConsent.canAsk
                text: "Grant Access…"
                leftPadding: 12
                rightPadding: 12
                focusPolicy: Qt.NoFocus
                onClicked: tab.vm.askKeyConsent()
            }
        }
        Caption {
            objectName: "keyConsentProblem"
            error: true
            visible: text.length > 0
            text: tab.vm.keyConsent.problem
        }
        Caption {
            text: tab.vm.keyConsent.note
        }
    }
}
