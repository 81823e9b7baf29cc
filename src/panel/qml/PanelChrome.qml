// The panel's rounded background: the tint (opaque where nothing composites translucency) and
// a hairline border.
import QtQuick
import Kestrin

Item {
    id: chrome
    required property MoveViewBridge view

    Rectangle {
        anchors.fill: parent
        radius: 18
        color: chrome.view.translucent ? Brand.panelTint : chrome.view.opaque(Brand.panelTint, Brand.dark)
    }
    Rectangle {
        anchors.fill: parent
        radius: 18
        color: "transparent"
        border.width: 1
        border.color: Brand.border
    }
}
