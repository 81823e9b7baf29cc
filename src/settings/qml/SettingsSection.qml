// One section of a settings form: its heading and a rounded group holding its rows.
import QtQuick
import QtQuick.Layouts

ColumnLayout {
    id: section
    property string title
    default property alias content: rows.data
    spacing: 6
    Layout.fillWidth: true

    Text {
        visible: section.title.length > 0
        text: section.title
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.bold: true
        color: Theme.text
        Layout.leftMargin: 4
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: rows.implicitHeight + 24
        radius: 8
        color: Theme.group
        border.color: Theme.groupBorder
        ColumnLayout {
            id: rows
            anchors.fill: parent
            anchors.margins: 12
            spacing: 8
        }
    }
}
