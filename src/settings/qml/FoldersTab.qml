// The Folders tab: the search locations, the excluded folders and the mirrored pairs, with the
// sheet that adds a pair. The only tab that scrolls.
import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Kestrin

SettingsForm {
    id: tab
    required property SettingsTabState tabState
    property alias showAddMirror: sheet.visible
    scrolls: true

    PathList {
        objectName: "locations"
        vm: tab.vm
        title: "Search locations"
        note: tab.tabState.onScreen("Your home folder, iCloud Drive and Dropbox are always searched.")
        paths: tab.vm.locations
        onAddRequested: tab.vm.addToList(0)
        onRemoveRequested: path => tab.vm.removeFromList(path, 0)
    }
    PathList {
        objectName: "excluded"
        vm: tab.vm
        title: "Excluded folders"
        note: "Folders inside these never appear in results."
        paths: tab.vm.excluded
        onAddRequested: tab.vm.addToList(1)
        onRemoveRequested: path => tab.vm.removeFromList(path, 1)
    }
    MirrorList {
        objectName: "mirrors"
        vm: tab.vm
        pairs: tab.vm.mirrored
        onAddRequested: sheet.begin()
        onRemoveRequested: (source, target) => tab.vm.removeMirror(source, target)
    }

    AddMirrorSheet {
        id: sheet
        objectName: "addMirrorSheet"
        vm: tab.vm
        parent: tab
        onAddPair: (source, target) => tab.vm.addMirror(source, target)
    }
}
