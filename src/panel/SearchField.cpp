/*
 * Decides whether a key press goes to the panel or stays with the text field. The press is
 * translated to a navigation key, then offered to the callback along with the caret state, and the
 * callback's answer becomes the result.
 */
#include "panel/SearchField.h"

namespace SearchField {

// Ctrl+Left or Shift+Return yields nothing, while Enter on the keypad still submits.
std::optional<SearchKey> keyFor(int key, Qt::KeyboardModifiers modifiers)
{
    // The keypad flag comes with the arrows and Enter on many keyboards; it is not a modifier.
    if ((modifiers & ~Qt::KeypadModifier) != Qt::NoModifier) return std::nullopt;
    switch (key) {
    case Qt::Key_Up:
        return SearchKey::up;
    case Qt::Key_Down:
        return SearchKey::down;
    case Qt::Key_Left:
        return SearchKey::left;
    case Qt::Key_Right:
        return SearchKey::right;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return SearchKey::submit;
    case Qt::Key_Escape:
        return SearchKey::cancel;
    default:
        return std::nullopt;
    }
}

bool caretAtEnd(int cursorPosition, int selectionLength, int textLength)
{
    // In an empty field, 0 >= 0 holds, so the caret counts as at the end.
    return selectionLength == 0 && cursorPosition >= textLength;
}

bool intercept(int key, Qt::KeyboardModifiers modifiers, bool composing, int cursorPosition,
               int selectionLength, int textLength, const OnKey &onKey)
{
    if (composing) return false;
    const std::optional<SearchKey> k = keyFor(key, modifiers);
    if (!k || !onKey) return false;
    // A false answer lets the field handle the key itself, such as moving the caret on Left.
    return onKey(*k, caretAtEnd(cursorPosition, selectionLength, textLength));
}

} // namespace SearchField
