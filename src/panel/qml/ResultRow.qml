// One row of the folder list: the here row ("Move here: Invoices") or a folder with its icon,
// its highlighted name, its breadcrumb and, while browsing, the "›" that enters it.
import QtQuick
import Kestrin

Item {
    id: row
    required property var modelData
    required property int index
    required property MoveViewBridge view
    property bool reduceMotion: false
    readonly property MoveModel model: view.model
    readonly property bool here: modelData.here
    readonly property bool selected: modelData.row === model.selectedIndex
    readonly property real rowX: modelData.indented ? 22 : 0
    readonly property real rowWidth: width - rowX
    readonly property bool canEnter: view.browsing && !here
                                     && model.hasChildren[modelData.path] === true
    height: 30

    Accessible.role: Accessible.ListItem
    Accessible.name: here ? view.hereText
                          : modelData.name + (modelData.displayPath ? ", " + modelData.displayPath : "")
    Accessible.selected: selected
    Accessible.selectable: true

    Component.onCompleted: if (view.browsing && !here) view.probePath(modelData.path)

    Rectangle {
        // The highlight of a row of its own, when the sliding one is off.
        x: row.rowX
        width: row.rowWidth
        height: row.height
        radius: 7
        color: Brand.selectionFill
        visible: row.reduceMotion
        opacity: row.selected ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 100; easing.type: Easing.OutQuad } }
    }

    MouseArea {
        x: row.rowX
        width: row.rowWidth
        height: row.height
        onClicked: row.model.selectedIndex = row.modelData.row
        onDoubleClicked: row.model.activate(row.modelData.row)
    }

    Row {
        x: row.rowX + 10
        width: row.rowWidth - 20
        height: row.height
        spacing: 10

        FileImageView {
            id: icon
            anchors.verticalCenter: parent.verticalCenter
            readonly property real side: row.modelData.indented ? 18 : 20
            width: side
            height: side
            size: side
            path: row.modelData.path
            thumbnail: false
            isFolder: true
        }

        Text {
            id: name
            anchors.verticalCenter: parent.verticalCenter
            visible: row.here
            text: row.view.hereText
            font.pixelSize: 13
            font.weight: Font.Bold
            color: row.selected ? Brand.selectionText : Brand.accent
            elide: Text.ElideMiddle
            maximumLineCount: 1
            textFormat: Text.PlainText
            width: Math.min(implicitWidth, parent.width - icon.width - 10)
        }

        Text {
            id: folderName
            anchors.verticalCenter: parent.verticalCenter
            visible: !row.here
            // The name is the last thing to be cut short.
            readonly property real room: parent.width - icon.width - 10 - (enter.visible ? enter.width + 10 : 0)
            width: Math.min(implicitWidth, room)
            text: row.here ? "" : row.view.styledName(row.modelData.name,
                                                      row.model.showingRecents ? "" : row.model.resultsQuery,
                                                      row.selected, Brand.accent)
            textFormat: Text.StyledText
            font.pixelSize: 13
            color: row.selected ? Brand.selectionText : Brand.text
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: !row.here && width > 8
            text: row.here ? "" : row.modelData.displayPath
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: row.selected ? Brand.selectionSecondary : Brand.muted
            elide: Text.ElideLeft
            maximumLineCount: 1
            width: Math.max(0, Math.min(implicitWidth,
                                        folderName.room - folderName.width - 10))
        }
    }

    Text {
        id: enter
        visible: row.canEnter
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        rightPadding: 6 + 10
        leftPadding: 6
        text: "›"
        font.pixelSize: 18
        font.weight: Font.DemiBold
        color: row.selected ? Brand.selectionText : Brand.text
        Accessible.role: Accessible.Button
        Accessible.name: "Browse " + row.modelData.name
        Accessible.onPressAction: row.view.enterPath(row.modelData.path)
        MouseArea {
            anchors.fill: parent
            onClicked: row.view.enterPath(row.modelData.path)
        }
    }
}
