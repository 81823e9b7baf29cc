// The whole feedback bubble: the move panel's rounded, tinted and bordered background, the
// content, and on top the layer that catches clicks and hovering.
import QtQuick
import Kestrin

Item {
    id: root
    required property string text
    property bool translucent: true
    property real maximumTextWidth: 100000
    readonly property ClickView clickView: clicks
    implicitWidth: content.implicitWidth
    implicitHeight: content.implicitHeight
    width: implicitWidth
    height: implicitHeight

    PanelChrome {
        anchors.fill: parent
        translucent: root.translucent
    }
    MoveBubbleView {
        id: content
        anchors.fill: parent
        text: root.text
        maximumTextWidth: root.maximumTextWidth
    }
    ClickView {
        id: clicks
        anchors.fill: parent
    }
}
