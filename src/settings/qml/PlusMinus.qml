// The add (plus) and remove (minus) buttons under a folder list.
import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Kestrin

RowLayout {
    id: buttons
    property bool removeEnabled: false
    signal add
    signal remove
    spacing: 4
    Button {
        objectName: "plus"
        Accessible.name: "Add"
        implicitWidth: 28
        implicitHeight: 24
        focusPolicy: Qt.NoFocus
        onClicked: buttons.add()
        contentItem: SystemImageView { name: "plus"; pointSize: 12; color: Theme.text }
    }
    Button {
        objectName: "minus"
        Accessible.name: "Remove"
        implicitWidth: 28
        implicitHeight: 24
        enabled: buttons.removeEnabled
        focusPolicy: Qt.NoFocus
        onClicked: buttons.remove()
        contentItem: SystemImageView {
            name: "minus"
            pointSize: 12
            color: Theme.text
            opacity: parent.enabled ? 1 : 0.35
        }
    }
    Item { Layout.fillWidth: true }
}
