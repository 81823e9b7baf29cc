// One row of the Welcome checklist: its picture, title and reason, then "Done" or its control.
import QtQuick
import QtQuick.Layouts
import Kestrin
import Kestrin.Settings

RowLayout {
    id: row
    property string symbol
    property string title
    property string why
    property bool whyIsError: false
    property bool done: false
    default property alias trailing: trailingHolder.data
    Layout.fillWidth: true
    Layout.topMargin: 10
    Layout.bottomMargin: 10
    Layout.leftMargin: 14
    Layout.rightMargin: 14
    spacing: 12

    SystemImageView {
        Layout.preferredWidth: 26
        Layout.preferredHeight: 22
        name: row.symbol
        pointSize: 18
        color: Theme.secondary
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Text {
            text: row.title
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Theme.text
        }
        Text {
            Layout.fillWidth: true
            text: row.why
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: row.whyIsError ? Theme.error : Theme.secondary
        }
    }
    Row {
        visible: row.done
        spacing: 4
        SystemImageView {
            anchors.verticalCenter: parent.verticalCenter
            name: "checkmark.circle.fill"
            pointSize: 14
            width: 16
            height: 16
            color: "#34a853"
        }
        Text {
            objectName: "doneLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: "Done"
            font.pixelSize: 13
            font.weight: Font.Medium
            color: "#34a853"
        }
    }
    // As wide as its shown controls and as tall as the tallest, each centred in it.
    Row {
        id: trailingHolder
        visible: !row.done
    }
}
