// The About tab: the application's icon, name, version and tagline, its links, the diagnostics
// buttons and the acknowledgements.
import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Kestrin

Item {
    id: tab
    required property SettingsTabState tabState
    property bool showAck: false

    ColumnLayout {
        anchors.top: parent.top
        anchors.topMargin: 24
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width
        spacing: 6

        IconView {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 96
            implicitHeight: 96
            icon: tab.tabState.appIcon
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "Kestrin"
            font.pixelSize: 22
            font.bold: true
            color: Theme.text
        }
        Text {
            objectName: "versionLine"
            Layout.alignment: Qt.AlignHCenter
            text: tab.tabState.versionLine
            textFormat: Text.PlainText
            color: Theme.secondary
            font.pixelSize: 13
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "Send files to a folder in a few keystrokes."
            color: Theme.secondary
            font.pixelSize: 13
        }
        Row {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            spacing: 18
            Repeater {
                model: tab.tabState.links
                delegate: Text {
                    required property var modelData
                    text: modelData[0]
                    color: BrandColours.accent
                    font.pixelSize: 13
                    font.underline: linkMouse.containsMouse
                    Accessible.role: Accessible.Link
                    Accessible.name: modelData[0]
                    MouseArea {
                        id: linkMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: Qt.openUrlExternally(parent.modelData[1])
                    }
                }
            }
        }
        Row {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 10
            spacing: 18
            Button {
                text: "Send Diagnostics…"
                leftPadding: 12
                rightPadding: 12
                focusPolicy: Qt.NoFocus
                onClicked: tab.tabState.sendDiagnostics()
            }
            Button {
                text: "Save Diagnostics…"
                leftPadding: 12
                rightPadding: 12
                focusPolicy: Qt.NoFocus
                onClicked: tab.tabState.saveDiagnostics()
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 40
            Layout.rightMargin: 40
            Layout.topMargin: 22
            spacing: 6
            Text {
                text: (tab.showAck ? "▾ " : "▸ ") + "Acknowledgements"
                color: Theme.text
                font.pixelSize: 13
                MouseArea {
                    anchors.fill: parent
                    onClicked: tab.showAck = !tab.showAck
                }
            }
            ScrollView {
                visible: tab.showAck
                Layout.fillWidth: true
                Layout.preferredHeight: 110
                clip: true
                Text {
                    width: tab.width - 80
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: Theme.secondary
                    text: "Kestrin is built with Qt 6, used under the GNU Lesser General Public License version 3 (The Qt Company Ltd. and other contributors); xcb and xkbcommon under the MIT licence (the X.Org Foundation and their authors); and the AT-SPI accessibility interfaces of the GNOME project, under the GNU Lesser General Public License version 2.1 or later."
                }
            }
        }
    }
}
