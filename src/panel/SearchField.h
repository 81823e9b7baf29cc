#pragma once
// The search field's key rules: which key presses are the panel's navigation keys, intercepted
// before the text field acts on them, and whether the caret stands at the end of the text.
// An input method that is composing keeps every key.

#include "panel/SearchKey.h"

#include <Qt>

#include <functional>
#include <optional>

namespace SearchField {

using OnKey = std::function<bool(SearchKey key, bool caretAtEnd)>;

// The arrow keys, Return (or Enter) and Escape, pressed without a modifier; nothing else.
std::optional<SearchKey> keyFor(int key, Qt::KeyboardModifiers modifiers);
// No text selected and the caret at or beyond the end.
bool caretAtEnd(int cursorPosition, int selectionLength, int textLength);
// Whether the field must not handle the press itself: true only when it is a navigation key,
// no composition is under way, and `onKey` consumed it.
bool intercept(int key, Qt::KeyboardModifiers modifiers, bool composing, int cursorPosition,
               int selectionLength, int textLength, const OnKey &onKey);

} // namespace SearchField
