// A label, the chosen folder ("~" for home, or "Not chosen") and a "Choose…" button.
import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Kestrin

RowLayout {
    id: row
    required property SettingsVM vm
    property string label
    property string path
    signal chosen(string path)
    Layout.fillWidth: true
    spacing: 8
    Text {
        Layout.preferredWidth: 130
        text: row.label
        color: Theme.text
        font.pixelSize: 13
    }
    Text {
        Layout.fillWidth: true
        text: row.path.length > 0 ? row.vm.abbreviated(row.path) : "Not chosen"
        textFormat: Text.PlainText
        elide: Text.ElideMiddle
        maximumLineCount: 1
        color: row.path.length > 0 ? Theme.text : Theme.secondary
        font.pixelSize: 13
    }
    Button {
        text: "Choose…"
        focusPolicy: Qt.NoFocus
        onClicked: {
            const p = row.vm.chooseFolder()
            if (p.length > 0) row.chosen(p)
        }
    }
}
