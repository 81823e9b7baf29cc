// One row of the folder list: the here row ("Move here: Invoices") or a folder with its icon,
// its highlighted name, its breadcrumb and, while browsing, the "›" that enters it.
import QtQuick
import Kestrin

Item {
    id: entry
    required property bool here
    required property int row
    required property string path
    required property string name
    required property string displayPath
    required property bool indented
    required property int index
    required property MoveViewBridge view
    property bool reduceMotion: false
    readonly property MoveModel model: view.model
    readonly property bool selected: entry.row === model.selectedIndex
    readonly property real rowX: entry.indented ? 22 : 0
    readonly property real rowWidth: width - rowX
    readonly property bool canEnter: view.browsing && !here
                                     && model.hasChildren[entry.path] === true

    Accessible.role: Accessible.ListItem
    Accessible.name: here ? view.hereText
                          : entry.name + (entry.displayPath ? ", " + entry.displayPath : "")
    Accessible.selected: selected
    Accessible.selectable: true

    Component.onCompleted: if (view.browsing && !here) view.probePath(entry.path)

    Rectangle {
        // The highlight of a row of its own, when the sliding one is off.
        x: entry.rowX
        width: entry.rowWidth
        height: entry.height
        radius: 7
        color: Brand.selectionFill
        visible: entry.reduceMotion
        opacity: entry.selected ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 100; easing.type: Easing.OutQuad } }
    }

    MouseArea {
        x: entry.rowX
        width: entry.rowWidth
        height: entry.height
        onClicked: entry.model.selectedIndex = entry.row
        onDoubleClicked: entry.model.activate(entry.row)
    }

    Row {
        x: entry.rowX + 10
        width: entry.rowWidth - 20
        height: entry.height
        spacing: 10

        FileImageView {
            id: icon
            anchors.verticalCenter: parent.verticalCenter
            readonly property real side: entry.indented ? 18 : 20
            width: side
            height: side
            size: side
            path: entry.path
            thumbnail: false
            isFolder: true
        }

        Text {
            id: hereLabel
            anchors.verticalCenter: parent.verticalCenter
            visible: entry.here
            text: entry.view.hereText
            font.pixelSize: 13
            font.weight: Font.Bold
            color: entry.selected ? Brand.selectionText : Brand.accent
            elide: Text.ElideMiddle
            maximumLineCount: 1
            textFormat: Text.PlainText
            width: Math.min(implicitWidth, parent.width - icon.width - 10)
        }

        Text {
            id: folderName
            anchors.verticalCenter: parent.verticalCenter
            visible: !entry.here
            // The name is the last thing to be cut short.
            readonly property real room: parent.width - icon.width - 10 - (enter.visible ? enter.width + 10 : 0)
            width: Math.min(implicitWidth, room)
            text: entry.here ? "" : entry.view.styledName(entry.name,
                                                      entry.model.showingRecents ? "" : entry.model.resultsQuery,
                                                      entry.selected, Brand.accent)
            textFormat: Text.StyledText
            font.pixelSize: 13
            color: entry.selected ? Brand.selectionText : Brand.text
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: !entry.here && width > 8
            text: entry.here ? "" : entry.displayPath
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: entry.selected ? Brand.selectionSecondary : Brand.muted
            elide: Text.ElideLeft
            maximumLineCount: 1
            width: Math.max(0, Math.min(implicitWidth,
                                        folderName.room - folderName.width - 10))
        }
    }

    Text {
        id: enter
        visible: entry.canEnter
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        rightPadding: 6 + 10
        leftPadding: 6
        text: "›"
        font.pixelSize: 18
        font.weight: Font.DemiBold
        color: entry.selected ? Brand.selectionText : Brand.text
        Accessible.role: Accessible.Button
        Accessible.name: "Browse " + entry.name
        Accessible.onPressAction: entry.view.enterPath(entry.path)
        MouseArea {
            anchors.fill: parent
            onClicked: entry.view.enterPath(entry.path)
        }
    }
}
