// The folder list: the here row while browsing (or "Recent" over the recent destinations),
// one row per result with its highlighted name and breadcrumb, and the selection highlight
// that slides from row to row. Scrolling follows the selection and the results.
import QtQuick
import QtQuick.Controls.Basic as Controls
import Kestrin

ListView {
    id: list
    required property MoveViewBridge view
    readonly property bool reduceMotion: Brand.reduceMotion

    clip: true
    leftMargin: 6
    rightMargin: 6
    topMargin: 4
    bottomMargin: 4
    // Every row's size: the list's width inside its margins, and one height.
    readonly property real rowWidth: width - leftMargin - rightMargin
    readonly property real rowHeight: 30
    boundsBehavior: Flickable.StopAtBounds
    cacheBuffer: 0 // rows are made as they come into view, not ahead
    model: view.rows
    currentIndex: list.count > 0 ? Math.min(view.model.selectedIndex, list.count - 1) : -1
    highlightFollowsCurrentItem: false
    keyNavigationEnabled: false
    activeFocusOnTab: false
    Accessible.role: Accessible.List
    Accessible.name: "Folders"

    opacity: view.model.resultsAreStale ? 0.45 : 1
    Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }

    Controls.ScrollBar.vertical: Controls.ScrollBar {
        policy: list.contentHeight > list.height ? Controls.ScrollBar.AlwaysOn : Controls.ScrollBar.AsNeeded
    }

    onCurrentIndexChanged: if (currentIndex >= 0) positionViewAtIndex(currentIndex, ListView.Contain)
    Connections {
        target: list.view
        function onRowsChanged() { list.positionViewAtBeginning() }
    }

    header: Item {
        width: list.rowWidth
        height: recentLabel.visible ? recentLabel.height + 10 : 0
        Text {
            id: recentLabel
            visible: !list.view.browsing && list.view.queryBlank && list.count > 0
            x: 16
            y: 8
            text: "Recent"
            font.pixelSize: 10
            font.weight: Font.Medium
            color: Brand.muted
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }

    footer: Item {
        width: list.rowWidth
        visible: list.view.browsing && list.view.resultCount === 0
        height: visible ? empty.height + 16 : 0
        Text {
            id: empty
            anchors.horizontalCenter: parent.horizontalCenter
            y: 16
            text: list.view.queryBlank ? "No subfolders" : "No folders found"
            font.pixelSize: 13
            color: Brand.muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    // The sliding highlight (a fade per row instead when the desktop asks for reduced motion).
    Rectangle {
        id: slider
        parent: list.contentItem
        z: -1
        visible: !list.reduceMotion && list.currentItem !== null
        radius: 7
        color: Brand.selectionFill
        // Without a row (the results being replaced as the user types) it waits over the first
        // one, full width, so the next results' highlight appears in place instead of growing
        // from nothing.
        x: list.currentItem ? list.currentItem.x + list.currentItem.rowX : 0
        y: list.currentItem ? list.currentItem.y : 0 // the first row's place (the header sits above 0)
        width: list.currentItem ? list.currentItem.rowWidth : list.rowWidth
        height: list.currentItem ? list.currentItem.height : list.rowHeight
        Behavior on y { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
        Behavior on x { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
        Behavior on width { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
    }

    delegate: ResultRow {
        width: list.rowWidth
        height: list.rowHeight
        view: list.view
        reduceMotion: list.reduceMotion
    }
}
