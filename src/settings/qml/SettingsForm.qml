// The grouped form that holds an editable tab's sections, padded inside the window; with
// `scrolls`, a content taller than the tab scrolls.
import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Kestrin

Item {
    id: form
    required property SettingsVM vm
    property bool scrolls: false
    default property alias content: sections.data

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: sections.implicitHeight + 40
        interactive: form.scrolls && contentHeight > height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: flick.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

        ColumnLayout {
            id: sections
            x: 20
            y: 20
            width: flick.width - 40
            spacing: 18
        }
    }
}
