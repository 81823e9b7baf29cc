// Where the user is while browsing: the crumbs from home (or the root) to the current folder,
// shortened to the first, "…" and the last three. A crumb with a folder jumps there.
import QtQuick
import Kestrin

Item {
    id: crumbs
    required property MoveViewBridge view
    height: row.height + 8

    Row {
        id: row
        x: 16
        spacing: 4
        readonly property real crumbWidth: (crumbs.width - 32) / Math.max(1, crumbs.view.crumbs.length) - 12

        Repeater {
            model: crumbs.view.crumbs
            Row {
                required property var modelData
                required property int index
                spacing: 4
                Text {
                    visible: index > 0
                    text: "›"
                    font.pixelSize: 12
                    color: Brand.muted
                    opacity: 0.6
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    id: label
                    text: modelData.name
                    font.pixelSize: 12
                    color: modelData.pressable && modelData.last ? Brand.text : Brand.muted
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                    width: Math.min(implicitWidth, row.crumbWidth)
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.role: modelData.pressable ? Accessible.Button : Accessible.StaticText
                    Accessible.name: modelData.name
                    Accessible.onPressAction: if (modelData.pressable) crumbs.view.jumpPath(modelData.path)
                    MouseArea {
                        anchors.fill: parent
                        enabled: modelData.pressable
                        onClicked: crumbs.view.jumpPath(modelData.path)
                    }
                }
            }
        }
    }
}
