// A switch as these windows draw it: a rounded track in the accent colour when on, with a
// round knob, clear in light and dark alike.
import QtQuick
import QtQuick.Controls.Fusion
import Kestrin

Switch {
    id: control
    focusPolicy: Qt.NoFocus
    indicator: Rectangle {
        implicitWidth: 34
        implicitHeight: 20
        x: control.text.length > 0 ? control.leftPadding : Math.round((control.width - width) / 2)
        y: Math.round((control.height - height) / 2)
        radius: height / 2
        opacity: control.enabled ? 1 : 0.45
        color: control.checked ? BrandColours.accent : (Theme.dark ? "#4a4b52" : "#d3d3d8")
        border.color: control.checked ? Qt.darker(BrandColours.accent, 1.15)
                                      : (Theme.dark ? "#5b5c63" : "#c2c2c8")
        Rectangle {
            width: 16
            height: 16
            radius: 8
            y: 2
            x: control.checked ? parent.width - width - 2 : 2
            color: control.down ? "#f0f0f2" : "#ffffff"
            border.color: Qt.rgba(0, 0, 0, 0.18)
        }
    }
}
