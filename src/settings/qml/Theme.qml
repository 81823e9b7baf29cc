// The settings window's colours, from the brand palette and the desktop's light or dark look.
pragma Singleton
import QtQuick
import Kestrin

QtObject {
    readonly property bool dark: BrandColours.dark
    readonly property color window: dark ? "#242528" : "#ececee"
    readonly property color toolbar: dark ? "#2c2d31" : "#f6f6f7"
    readonly property color group: dark ? "#303135" : "#ffffff"
    readonly property color groupBorder: dark ? "#3b3c41" : "#dcdcdf"
    readonly property color separator: dark ? "#3a3b40" : "#dadadd"
    readonly property color selectedTab: dark ? "#3a3b41" : "#e3e3e6"
    readonly property color text: dark ? "#ececef" : "#1f1f22"
    readonly property color secondary: dark ? "#9d9ea5" : "#6c6c72"
    readonly property color error: dark ? "#ff6b61" : "#d1302a"
    readonly property color warning: dark ? "#ffab4a" : "#c65f00"
    readonly property color listBase: dark ? "#26272a" : "#fafafb"
    readonly property color selection: BrandColours.accent
    readonly property Palette palette: Palette {
        window: Theme.window
        windowText: Theme.text
        base: Theme.listBase
        alternateBase: Theme.group
        text: Theme.text
        button: Theme.dark ? "#404147" : "#f4f4f6"
        buttonText: Theme.text
        highlight: BrandColours.accent
        highlightedText: "#ffffff"
        mid: Theme.groupBorder
        dark: Theme.dark ? "#1a1a1c" : "#b8b8bd"
        light: Theme.dark ? "#4a4b52" : "#ffffff"
        midlight: Theme.dark ? "#44454b" : "#f0f0f2"
        shadow: "#000000"
        placeholderText: Theme.secondary
        toolTipBase: Theme.group
        toolTipText: Theme.text
    }
}
