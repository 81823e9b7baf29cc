// The panel's rounded background: the tint (opaque where nothing composites translucency) and
// a hairline border. The move panel and the feedback bubble both sit on it.
import QtQuick
import Kestrin

Item {
    id: chrome
    property bool translucent: true

    // The material behind the tint: with nothing to blur what lies behind the panel, a
    // nearly opaque layer keeps the text in front readable; the window behind only tints it
    // (with the tint on top, about 2% of it comes through, where a lighter layer let its text
    // show between the rows).
    Rectangle {
        anchors.fill: parent
        radius: 18
        visible: chrome.translucent
        color: Brand.dark ? Qt.rgba(0.12, 0.13, 0.14, 0.9) : Qt.rgba(0.97, 0.96, 0.94, 0.9)
    }
    Rectangle {
        anchors.fill: parent
        radius: 18
        color: chrome.translucent ? Brand.panelTint : Brand.opaquePanelTint
    }
    Rectangle {
        anchors.fill: parent
        radius: 18
        color: "transparent"
        border.width: 1
        border.color: Brand.border
    }
}
