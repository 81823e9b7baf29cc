// The update window: the application's icon beside what the check found, and its buttons.
import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Kestrin
import Kestrin.Settings

Pane {
    id: root
    required property UpdateWindowController controller
    required property SettingsTabState texts
    readonly property string kind: controller.kind
    padding: 20
    implicitWidth: 440
    palette: Theme.palette
    background: Rectangle { color: Theme.window }
    focus: true
    Keys.onReturnPressed: root.controller.accept()
    Keys.onEnterPressed: root.controller.accept()
    Keys.onEscapePressed: root.controller.reject()

    RowLayout {
        width: root.availableWidth
        spacing: 16

        IconView {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 64
            implicitHeight: 64
            icon: root.texts.appIcon
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 8

            Text {
                objectName: "updateTitle"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font.pixelSize: 15
                font.bold: true
                color: Theme.text
                text: {
                    switch (root.kind) {
                    case "checking": return "Checking for updates…"
                    case "upToDate": return "You're up to date!"
                    case "available": return "A new version of Kestrin is available!"
                    default: return "Kestrin couldn't check for updates."
                    }
                }
            }
            ProgressBar {
                visible: root.kind === "checking"
                Layout.fillWidth: true
                indeterminate: true
            }
            Text {
                objectName: "updateMessage"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                visible: text.length > 0
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: Theme.text
                text: {
                    switch (root.kind) {
                    case "upToDate":
                        return "Kestrin " + root.controller.currentVersion + " is the newest version available."
                    case "available":
                        return "Kestrin " + root.controller.version + " is available — you have "
                            + root.controller.currentVersion + ". Download it from the Kestrin website?"
                    case "error":
                        return "The update feed could not be read. Try again later."
                    default: return ""
                    }
                }
            }
            Text {
                objectName: "updateDetail"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                visible: root.kind === "error" && text.length > 0
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Theme.secondary
                text: root.controller.detail
            }
            Text {
                objectName: "releaseNotes"
                visible: root.kind === "available" && root.controller.hasReleaseNotes
                text: "Release Notes"
                color: BrandColours.accent
                font.pixelSize: 13
                font.underline: notesMouse.containsMouse
                Accessible.role: Accessible.Link
                Accessible.name: text
                Accessible.onPressAction: root.controller.openReleaseNotes()
                MouseArea {
                    id: notesMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.controller.openReleaseNotes()
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 8
                spacing: 8
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "secondaryButton"
                    visible: root.kind === "checking" || root.kind === "available"
                    text: root.kind === "available" ? "Remind Me Later" : "Cancel"
                    focusPolicy: Qt.NoFocus
                    onClicked: root.controller.reject()
                }
                Button {
                    objectName: "defaultButton"
                    visible: root.kind !== "checking"
                    text: root.kind === "available" ? "Download…" : "OK"
                    highlighted: true
                    focusPolicy: Qt.NoFocus
                    onClicked: root.controller.accept()
                }
            }
        }
    }
}
