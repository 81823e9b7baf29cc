// One selectable row of a ListBox.
import QtQuick
import Kestrin

Item {
    id: row
    property bool selected: false
    property int rowHeight: 24
    default property alias content: holder.data
    signal picked
    width: ListView.view ? ListView.view.width : 0
    height: rowHeight
    Rectangle {
        anchors.fill: parent
        color: row.selected ? BrandColours.accent : "transparent"
    }
    Item {
        id: holder
        property alias selected: row.selected
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
    }
    MouseArea {
        anchors.fill: parent
        onClicked: row.picked()
    }
}
