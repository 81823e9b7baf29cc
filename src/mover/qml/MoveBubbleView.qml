// The feedback bubble's content: the tick and the sentence of what moved where, on one row.
import QtQuick
import Kestrin

Item {
    id: bubble
    required property string text
    // The widest the sentence may be; beyond it, it is shortened in the middle.
    property real maximumTextWidth: 100000
    implicitWidth: row.implicitWidth + 28
    implicitHeight: row.implicitHeight + 20

    Row {
        id: row
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        SystemImageView {
            id: tick
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            name: "checkmark.circle.fill"
            pointSize: 15
            color: Brand.tick
        }
        Text {
            id: sentence
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, bubble.maximumTextWidth)
            text: bubble.text
            font.pixelSize: 13
            font.weight: Font.Medium
            color: Brand.text
            elide: Text.ElideMiddle
            maximumLineCount: 1
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
