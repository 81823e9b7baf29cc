// A caption line of a form: secondary grey, or red for an error; always plain text.
import QtQuick
import QtQuick.Layouts

Text {
    property bool error: false
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font.pixelSize: 11
    color: error ? Theme.error : Theme.secondary
    Layout.fillWidth: true
}
