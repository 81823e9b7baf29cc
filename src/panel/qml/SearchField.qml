// The one-line field in which the user types the folder query. The navigation keys reach the
// panel before the field acts on them, except while an input method composes.
import QtQuick
import Kestrin

Item {
    id: field
    required property MoveViewBridge view
    implicitHeight: input.implicitHeight

    TextInput {
        id: input
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        font.pixelSize: 20
        color: Brand.text
        selectionColor: Brand.selectionBackground
        selectedTextColor: Brand.text
        selectByMouse: true
        clip: true
        focus: true
        Accessible.role: Accessible.EditableText
        Accessible.name: field.view.placeholder
        Accessible.searchEdit: true

        cursorDelegate: Rectangle {
            width: 2
            color: Brand.caret
            visible: input.activeFocus && blink.on
            Timer {
                id: blink
                property bool on: true
                interval: 530
                repeat: true
                running: input.activeFocus
                onTriggered: on = !on
                onRunningChanged: on = true
            }
            Connections {
                target: input
                function onCursorPositionChanged() { blink.on = true; blink.restart() }
            }
        }

        Component.onCompleted: text = field.view.model.query
        onTextEdited: if (text !== field.view.model.query) field.view.model.query = text

        Keys.onPressed: (event) => {
            event.accepted = field.view.fieldKey(event.key, event.modifiers,
                                                 input.preeditText.length > 0,
                                                 input.cursorPosition,
                                                 input.selectionEnd - input.selectionStart,
                                                 input.length)
        }
    }

    // Only a different text replaces the field's: a redundant write would move the caret.
    Connections {
        target: field.view.model
        function onQueryChanged() {
            if (input.text !== field.view.model.query) input.text = field.view.model.query
        }
    }

    Text {
        anchors.fill: input
        visible: input.text.length === 0 && input.preeditText.length === 0
        text: field.view.placeholder
        font.pixelSize: 20
        color: Qt.rgba(Brand.text.r, Brand.text.g, Brand.text.b, 0.38)
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }

    // The field takes the keyboard as soon as its window does.
    Connections {
        target: field.Window.window
        function onActiveChanged() { if (field.Window.window.active) input.forceActiveFocus() }
    }
    Component.onCompleted: input.forceActiveFocus()
}
