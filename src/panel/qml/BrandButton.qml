// A button in the panel's style: the brand's filled rounded label, or a bordered button with
// the system style. Never takes the keyboard focus.
import QtQuick
import Kestrin

Item {
    id: button
    property string text
    signal clicked
    implicitWidth: label.implicitWidth + 20
    implicitHeight: label.implicitHeight + 6
    opacity: mouse.pressed ? 0.7 : 1
    activeFocusOnTab: false
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: button.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: Brand.buttonFill
        border.width: Brand.systemStyle ? 1 : 0
        border.color: Qt.rgba(Brand.text.r, Brand.text.g, Brand.text.b, 0.22)
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: button.text
        font.pixelSize: 12
        color: Brand.text
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        onClicked: button.clicked()
    }
}
