// A section that edits one list of folders: the list (one row per path, "~" for the home
// folder, the middle elided), the add and remove buttons and a note.
import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Kestrin

SettingsSection {
    id: list
    required property SettingsVM vm
    property string note
    property var paths: []
    property string selection: ""
    signal addRequested
    signal removeRequested(string path)

    onPathsChanged: if (paths.indexOf(selection) < 0) selection = ""

    ListBox {
        Layout.fillWidth: true
        model: list.paths
        delegate: ListRow {
            required property string modelData
            selected: list.selection === modelData
            onPicked: list.selection = modelData
            Text {
                width: parent.width
                anchors.verticalCenter: parent.verticalCenter
                text: list.vm.abbreviated(modelData)
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font.pixelSize: 13
                color: parent.selected ? "#ffffff" : Theme.text
            }
        }
    }
    PlusMinus {
        removeEnabled: list.selection.length > 0
        onAdd: list.addRequested()
        onRemove: {
            const path = list.selection
            list.selection = ""
            list.removeRequested(path)
        }
    }
    Caption { text: list.note }
}
