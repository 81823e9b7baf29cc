// The Updates section: automatic checks, and this version with a check on demand.
import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Kestrin

SettingsSection {
    title: "Updates"
    Toggle {
        objectName: "automaticUpdates"
        text: "Check for updates automatically"
        checked: UpdateChecks.automatic
        focusPolicy: Qt.NoFocus
        onToggled: UpdateChecks.automatic = checked
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Text {
            objectName: "updatesVersion"
            Layout.fillWidth: true
            text: UpdateChecks.version
            textFormat: Text.PlainText
            color: Theme.secondary
            font.pixelSize: 13
        }
        Button {
            objectName: "checkNow"
            text: "Check Now"
            focusPolicy: Qt.NoFocus
            onClicked: UpdateChecks.checkNow()
        }
    }
}
