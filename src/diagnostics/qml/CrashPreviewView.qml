// The crash report's text: selectable, not editable, in the fixed-width font.
import QtQuick
import QtQuick.Controls.Fusion
import Kestrin
import Kestrin.Settings

ScrollView {
    id: root
    required property string text
    required property font monospace
    palette: Theme.palette
    background: Rectangle { color: Theme.listBase }

    TextArea {
        text: root.text
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.NoWrap
        font.family: root.monospace.family
        font.pixelSize: 11
        font.weight: Font.Normal
        padding: 6
        color: Theme.text
        background: null
    }
}
