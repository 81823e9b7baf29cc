// The section of mirrored folder pairs: the folder used, above "instead of" its copy.
import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Kestrin

SettingsSection {
    id: list
    required property SettingsVM vm
    property var pairs: []
    property var selection: null
    signal addRequested
    signal removeRequested(string source, string target)
    title: "Mirrored folders"

    onPairsChanged: {
        if (!selection) return
        for (const p of pairs)
            if (p.source === selection.source && p.target === selection.target) return
        selection = null
    }

    ListBox {
        Layout.fillWidth: true
        model: list.pairs
        delegate: ListRow {
            id: pairRow
            required property var modelData
            rowHeight: 38
            selected: !!list.selection && list.selection.source === modelData.source
                      && list.selection.target === modelData.target
            onPicked: list.selection = modelData
            Column {
                width: parent.width
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1
                Text {
                    width: parent.width
                    text: list.vm.abbreviated(pairRow.modelData.target)
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: pairRow.selected ? "#ffffff" : Theme.text
                }
                Text {
                    width: parent.width
                    text: "instead of " + list.vm.abbreviated(pairRow.modelData.source)
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    font.pixelSize: 11
                    color: pairRow.selected ? "#e8eefc" : Theme.secondary
                }
            }
        }
    }
    PlusMinus {
        removeEnabled: !!list.selection
        onAdd: list.addRequested()
        onRemove: {
            const pair = list.selection
            list.selection = null
            list.removeRequested(pair.source, pair.target)
        }
    }
    Caption { text: "Show and move into one folder instead of its duplicate copy (e.g. a cloud-storage mirror)." }
}
