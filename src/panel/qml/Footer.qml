// Under the list: a message with its detail and button (unless the header shows it), then the
// status and the key hints.
import QtQuick
import Kestrin

Item {
    id: footer
    required property MoveViewBridge view
    height: column.height + 16

    Column {
        id: column
        x: 16
        y: 8
        width: footer.width - 32
        spacing: 4

        Text {
            width: parent.width
            visible: footer.view.footerMessage
            text: footer.view.message
            font.pixelSize: 12
            color: Brand.dark ? "#FF453A" : "#E0352B"
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            width: parent.width
            visible: footer.view.footerMessage && text.length > 0
            text: footer.view.messageDetail
            font.pixelSize: 12
            color: Brand.muted
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        BrandButton {
            visible: footer.view.footerMessage && footer.view.actionTitle.length > 0
            text: footer.view.actionTitle
            onClicked: footer.view.openAction()
        }
        Item {
            width: parent.width
            height: hints.implicitHeight
            Text {
                id: status
                visible: text.length > 0
                text: footer.view.status
                font.pixelSize: 12
                color: Brand.dark ? "#FF9F0A" : "#C86A00"
                elide: Text.ElideMiddle
                maximumLineCount: 1
                width: Math.max(0, parent.width - hints.implicitWidth - 12)
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                id: hints
                anchors.right: parent.right
                text: footer.view.hints
                font.pixelSize: 12
                color: Brand.muted
                textFormat: Text.PlainText
            }
        }
    }
}
