// The strip at the top of the panel that says what the panel acts on: the files to move with
// their stacked thumbnails, the dialog to point, a notice with the button that fixes it, or
// the header for opening a folder.
import QtQuick
import Kestrin

Item {
    id: header
    required property MoveViewBridge view
    readonly property string kind: view.headerKind
    implicitHeight: (kind === "notice" ? notice.height : headerRow.height) + 14
    height: implicitHeight

    Row {
        id: headerRow
        visible: header.kind !== "notice"
        x: 16
        y: 12
        spacing: 10

        Item {
            id: iconFrame
            width: 44
            height: 36

            Repeater {
                model: header.kind === "files" ? header.view.thumbnails : []
                FileImageView {
                    required property var modelData
                    required property int index
                    anchors.centerIn: parent
                    width: modelData.size
                    height: modelData.size
                    path: modelData.path
                    size: modelData.size
                    thumbnail: true
                    isFolder: false
                    z: 3 - index // the first file on top
                    transform: [
                        Rotation {
                            origin.x: modelData.size / 2
                            origin.y: modelData.size
                            angle: modelData.angle
                        },
                        Translate { x: modelData.shift }
                    ]
                }
            }
            IconView {
                visible: header.kind === "dialog" && header.view.hasDialogIcon
                anchors.centerIn: parent
                width: 34
                height: 34
                icon: header.view.dialogIcon
            }
            SystemImageView {
                visible: header.kind === "dialog" && !header.view.hasDialogIcon
                anchors.centerIn: parent
                width: 30
                height: 30
                name: "app"
                pointSize: 26
                color: Brand.muted
            }
            SystemImageView {
                visible: header.kind === "open"
                anchors.centerIn: parent
                width: 30
                height: 30
                name: "folder"
                pointSize: 26
                color: Brand.accent
            }
        }

        Column {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 1
            width: header.width - 32 - iconFrame.width - 10
            Text {
                width: parent.width
                text: header.view.headerTitle
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Brand.text
                elide: Text.ElideMiddle
                maximumLineCount: 1
                textFormat: Text.PlainText
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                width: parent.width
                text: header.view.headerSubtitle
                font.pixelSize: 11
                color: Brand.muted
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    Row {
        id: notice
        visible: header.kind === "notice"
        x: 16
        y: 12
        spacing: 10

        Item {
            width: 44
            height: header.view.hasNoticeIcon ? 32 : 28
            IconView {
                id: appIcon
                anchors.centerIn: parent
                width: 32
                height: 32
                icon: header.view.model.noticeAppIcon
                visible: header.view.hasNoticeIcon
            }
            SystemImageView {
                id: warning
                anchors.centerIn: parent
                width: 26
                height: 26
                visible: !header.view.hasNoticeIcon
                name: "exclamationmark.circle.fill"
                pointSize: 22
                color: Brand.dark ? "#FF9F0A" : "#FF9500"
            }
        }

        Column {
            spacing: 4
            width: header.width - 32 - 44 - 10
            Text {
                width: parent.width
                text: header.view.message
                font.pixelSize: 12
                color: Brand.text
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                width: parent.width
                visible: text.length > 0
                text: header.view.messageDetail
                font.pixelSize: 12
                color: Brand.muted
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            BrandButton {
                visible: header.view.actionTitle.length > 0
                text: header.view.actionTitle
                onClicked: header.view.openAction()
            }
        }
    }
}
