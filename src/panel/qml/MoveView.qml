// The whole content of the move panel: header, search field, breadcrumb, the folder list and
// the footer with messages, status and key hints. It draws from the model and the view bridge
// and sends every action back to them.
import QtQuick
import QtQuick.Controls.Basic as Controls
import Kestrin

Item {
    id: root
    required property MoveViewBridge view
    readonly property MoveModel model: view.model
    width: 620
    height: 420

    PanelChrome {
        anchors.fill: parent
        translucent: root.view.translucent
    }

    // Dragging the background moves the panel.
    MouseArea {
        anchors.fill: parent
        onPressed: root.view.dragWindow()
    }

    Column {
        anchors.fill: parent
        spacing: 0

        MoveHeader {
            id: header
            width: parent.width
            view: root.view
        }

        Item {
            id: searchRow
            width: parent.width
            height: field.height + 28
            SystemImageView {
                id: glass
                x: 16
                width: 22
                height: 22
                anchors.verticalCenter: parent.verticalCenter
                name: "magnifyingglass"
                pointSize: 18
                color: Brand.muted
            }
            SearchField {
                id: field
                anchors.left: glass.right
                anchors.leftMargin: 10
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                view: root.view
            }
        }

        Breadcrumb {
            id: crumbs
            visible: root.view.browsing
            width: parent.width
            view: root.view
        }

        Rectangle {
            width: parent.width
            height: 1
            color: Brand.border
        }

        Item {
            id: resultArea
            width: parent.width
            height: root.height - header.height - searchRow.height
                    - (crumbs.visible ? crumbs.height : 0) - 2 - footer.height

            ResultList {
                anchors.fill: parent
                view: root.view
                visible: root.view.resultCount > 0 || root.view.browsing
            }

            Text {
                anchors.centerIn: parent
                visible: root.view.resultCount === 0 && !root.view.browsing
                         && !root.view.queryBlank
                text: "No folders found"
                color: Brand.muted
                font.pixelSize: 13
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Rectangle {
            width: parent.width
            height: 1
            color: Brand.border
        }

        Footer {
            id: footer
            width: parent.width
            view: root.view
        }
    }
}
