/*
 * Builds the hotkey's label from modifier prefixes in a fixed order and a key name whose symbols
 * are replaced by words.
 */
#include "settings/HotKeyText.h"

#include "hotkey/HotKey.h"

#include <utility>

namespace HotKeyText {

namespace {

// The key glyphs of HotKey::displayString, by their words on this desktop.
QString keyWord(const QString &name)
{
    // Compared with the whole name, so a name without an entry, such as a letter, comes back
    // unchanged.
    static const std::pair<const char16_t *, const char *> words[] = {
        {u"\u21A9", "Return"}, {u"\u21E5", "Tab"},     {u"\u232B", "Backspace"},
        {u"\u238B", "Escape"}, {u"\u2326", "Delete"},  {u"\u2196", "Home"},
        {u"\u2198", "End"},    {u"\u21DE", "Page Up"}, {u"\u21DF", "Page Down"},
        {u"\u2190", "Left"},   {u"\u2192", "Right"},   {u"\u2191", "Up"},
        {u"\u2193", "Down"},   {u"\u2324", "Enter"},   {u"?\u20DD", "Help"},
    };
    for (const auto &[glyph, word] : words)
        if (name == QString::fromUtf16(glyph)) return QString::fromLatin1(word);
    return name;
}

} // namespace

QString onScreen(quint32 keyCode, quint32 modifiers)
{
    QString text;
    if (modifiers & HotKey::control) text += QStringLiteral("Ctrl+");
    if (modifiers & HotKey::option) text += QStringLiteral("Alt+");
    if (modifiers & HotKey::shift) text += QStringLiteral("Shift+");
    if (modifiers & HotKey::command) text += QStringLiteral("Super+");
    // Passing 0 asks for the key alone, as the prefixes above already name the modifiers. Control
    // and option with M give "Ctrl+Alt+M".
    return text + keyWord(HotKey::displayString(keyCode, 0));
}

bool hasRequiredModifier(quint32 modifiers)
{
    // Shift alone gives false; together with one of these three it gives true.
    return modifiers & (HotKey::command | HotKey::control | HotKey::option);
}

} // namespace HotKeyText
