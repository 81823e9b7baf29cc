// The sheet that adds a mirrored pair: two chooser rows, the validation message, the
// explanation and Cancel / Add Pair (Escape and Return).
import QtQuick
import QtQuick.Controls // Overlay
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Kestrin

Popup {
    id: sheet
    required property SettingsVM vm
    property string target: ""
    property string source: ""
    readonly property string message: vm.mirrorMessage(target, source)
    readonly property bool canAdd: vm.canAddMirror(target, source)
    signal addPair(string source, string target)

    function begin() {
        target = ""
        source = ""
        open()
    }
    function confirm() {
        if (!canAdd) return
        addPair(source, target)
        close()
    }

    modal: true
    palette: Theme.palette // a popup sits on the window, outside the view that sets it
    focus: true
    closePolicy: Popup.CloseOnEscape
    width: 460
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: 12
    padding: 20
    // The window behind is dimmed, and the sheet stands off it with a soft edge.
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, Theme.dark ? 0.45 : 0.22) }
    background: Item {
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            anchors.topMargin: -1
            radius: 13
            color: Qt.rgba(0, 0, 0, Theme.dark ? 0.35 : 0.10)
        }
        Rectangle {
            anchors.fill: parent
            color: Theme.group
            border.color: Theme.groupBorder
            radius: 10
        }
    }

    contentItem: ColumnLayout {
        spacing: 12
        Keys.onReturnPressed: sheet.confirm()
        Keys.onEnterPressed: sheet.confirm()
        focus: true

        Text {
            text: "Add Mirrored Folder"
            font.pixelSize: 14
            font.bold: true
            color: Theme.text
        }
        ChooserRow {
            label: "Use this folder:"
            path: sheet.target
            vm: sheet.vm
            onChosen: p => sheet.target = p
        }
        ChooserRow {
            label: "Instead of its copy:"
            path: sheet.source
            vm: sheet.vm
            onChosen: p => sheet.source = p
        }
        Caption {
            objectName: "mirrorMessage"
            error: true
            visible: sheet.message.length > 0
            text: sheet.message
        }
        Caption {
            text: "Searches show each folder once, from “Use this folder”, and files are moved there. Folders that exist only in the copy still appear."
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button {
                text: "Cancel"
                focusPolicy: Qt.NoFocus
                onClicked: sheet.close()
            }
            Button {
                objectName: "addPair"
                text: "Add Pair"
                highlighted: true
                enabled: sheet.canAdd
                opacity: enabled ? 1 : 0.45
                focusPolicy: Qt.NoFocus
                onClicked: sheet.confirm()
            }
        }
    }
}
