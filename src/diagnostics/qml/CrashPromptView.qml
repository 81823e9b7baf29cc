// The crash-report prompt: the icon beside the title and the explanation, then "Preview
// report…" on the left and "Cancel" and "Send" on the right.
import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Kestrin
import Kestrin.Settings

Pane {
    id: root
    required property CrashPromptWindow prompt
    required property var icon
    required property string title
    required property string body
    padding: 20
    palette: Theme.palette
    background: Rectangle { color: Theme.window }
    focus: true
    Keys.onEscapePressed: root.prompt.cancel()
    Keys.onReturnPressed: root.prompt.send()
    Keys.onEnterPressed: root.prompt.send()

    ColumnLayout {
        spacing: 18

        RowLayout {
            id: top
            spacing: 16
            IconView {
                Layout.alignment: Qt.AlignTop
                implicitWidth: 64
                implicitHeight: 64
                icon: root.icon
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                spacing: 8
                Text {
                    Layout.preferredWidth: 260
                    text: root.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    font.bold: true
                    color: Theme.text
                }
                Text {
                    Layout.preferredWidth: 260
                    text: root.body
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: Theme.text
                }
            }
        }

        RowLayout {
            Layout.preferredWidth: top.implicitWidth
            spacing: 12
            Text {
                text: "Preview report…"
                color: BrandColours.accent
                font.pixelSize: 13
                font.underline: previewMouse.containsMouse
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.onPressAction: root.prompt.showPreview()
                MouseArea {
                    id: previewMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.prompt.showPreview()
                }
            }
            Item { Layout.fillWidth: true }
            // The buttons never take the keyboard: Return is always Send and Escape Cancel.
            Button {
                text: "Cancel"
                focusPolicy: Qt.NoFocus
                onClicked: root.prompt.cancel()
            }
            Button {
                text: "Send"
                focusPolicy: Qt.NoFocus
                highlighted: true
                onClicked: root.prompt.send()
            }
        }
    }
}
