// The 80-point list of a folder section, with a frame and its own scrolling.
import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts

Rectangle {
    id: box
    property alias model: view.model
    property alias delegate: view.delegate
    implicitHeight: 80
    color: Theme.listBase
    border.color: Theme.groupBorder
    radius: 4
    ListView {
        id: view
        anchors.fill: parent
        anchors.margins: 1
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
    }
}
