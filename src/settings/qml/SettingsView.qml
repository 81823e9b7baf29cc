// The settings window's content: a toolbar of tab buttons (picture above label) and the
// selected tab below it, each tab at its own fixed size.
import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Kestrin

Pane {
    id: root
    required property SettingsVM vm
    required property SettingsTabState tabState
    required property SettingsWindowController controller
    required property var tabs
    required property int tabBarHeight
    padding: 0
    palette: Theme.palette
    background: Rectangle { color: Theme.window }

    Rectangle {
        id: toolbar
        width: parent.width
        height: root.tabBarHeight
        color: Theme.toolbar
        Row {
            anchors.centerIn: parent
            spacing: 4
            Repeater {
                model: root.tabs
                delegate: Item {
                    id: tabButton
                    required property var modelData
                    readonly property bool selected: root.controller.currentTab === modelData.identifier
                    width: 72
                    height: root.tabBarHeight - 8
                    Accessible.role: Accessible.PageTab
                    Accessible.name: modelData.label
                    Accessible.selected: selected
                    Accessible.onPressAction: root.controller.select(modelData.identifier)
                    Rectangle {
                        anchors.fill: parent
                        radius: 7
                        color: tabButton.selected ? Theme.selectedTab : "transparent"
                    }
                    Column {
                        anchors.centerIn: parent
                        spacing: 3
                        SystemImageView {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: tabButton.modelData.iconName
                            pointSize: 20
                            width: 22
                            height: 22
                            color: tabButton.selected ? BrandColours.accent : Theme.secondary
                            Accessible.name: tabButton.modelData.label
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: tabButton.modelData.label
                            font.pixelSize: 11
                            color: tabButton.selected ? BrandColours.accent : Theme.text
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: root.controller.select(tabButton.modelData.identifier)
                    }
                }
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.separator
        }
    }

    Loader {
        id: page
        anchors.top: toolbar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        sourceComponent: {
            switch (root.controller.currentTab) {
            case "folders": return foldersTab
            case "advanced": return advancedTab
            case "about": return aboutTab
            default: return generalTab
            }
        }
    }

    Component { id: generalTab; GeneralTab { vm: root.vm; tabState: root.tabState } }
    Component { id: foldersTab; FoldersTab { vm: root.vm; tabState: root.tabState } }
    Component { id: advancedTab; AdvancedTab { vm: root.vm; tabState: root.tabState } }
    Component { id: aboutTab; AboutTab { tabState: root.tabState } }
}
