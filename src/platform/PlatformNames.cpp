#include "platform/PlatformNames.h"

#include "platform/Services.h"
#include "platform/Workspace.h"

#include <QRegularExpression>
#include <functional>
#include <utility>

namespace PlatformNames {

namespace {

// Whole words only: "PathFinder" is a name of its own.
void replaceWord(QString &text, const QString &word, const QString &with)
{
    if (with.isEmpty()) return;
    const QRegularExpression pattern(QStringLiteral("(?<![\\w])") +
                                     QRegularExpression::escape(word) +
                                     QStringLiteral("(?![\\w])"));
    QString out;
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        QString replacement = with;
        // A sentence that began with the word begins with a capital still.
        const QString before = text.left(m.capturedStart()).trimmed();
        if (before.isEmpty() || before.endsWith(u'.') || before.endsWith(u'—'))
            replacement[0] = replacement.at(0).toUpper();
        out += replacement;
        last = m.capturedEnd();
    }
    out += text.mid(last);
    text = out;
}

// Sentences about things this system does not have at all, said as they are here.
const std::pair<const char *, const char *> sentences[] = {
    {"Your home folder, iCloud Drive and Dropbox are always searched.",
     "Your home folder is always searched."},
    {"Turn on Kestrin under Full Disk Access, then try again.",
     "Check that you may write to this folder, then try again."},
    {"Turn on Kestrin under Full Disk Access to allow this.",
     "Check this folder's permissions to allow this."},
    {"Kestrin keeps waiting. Click Allow in the prompt, or grant Full Disk Access.",
     "Kestrin keeps waiting. Click Allow if a prompt appeared."},
};

// The desktop's names of the modifier keys, in its order.
const std::pair<char16_t, const char *> modifierOrder[] = {
    {u'⌃', "Ctrl"}, {u'⌥', "Alt"}, {u'⇧', "Shift"}, {u'⌘', "Super"}};

// "⌘ ⌃ ⌥": glyphs standing alone, spaced, name the keys themselves, not a shortcut; the
// Command key is the Super key then ("Ctrl, Alt or Super").
QString modifierList(const QString &run)
{
    QStringList names;
    for (const auto &[glyph, name] : modifierOrder)
        if (run.contains(QChar(glyph))) names.append(QString::fromLatin1(name));
    if (names.size() < 2) return names.value(0);
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

QString replaceAll(const QString &text, const QRegularExpression &pattern,
                   const std::function<QString(const QString &)> &with)
{
    QString out;
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last) + with(m.captured());
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

} // namespace

QString onScreen(const QString &text, const QString &fileManagerName)
{
    QString out = text;
    for (const auto &[sentence, here] : sentences)
        out.replace(QString::fromUtf8(sentence), QString::fromUtf8(here));
    replaceWord(out, QStringLiteral("System Settings"), QStringLiteral("Settings"));
    replaceWord(out, QStringLiteral("the menu bar"), QStringLiteral("the system tray"));
    replaceWord(out, QStringLiteral("macOS version"), QStringLiteral("system version"));
    replaceWord(out, QStringLiteral("macOS"), QStringLiteral("the system"));
    replaceWord(out, QStringLiteral("your Mac"), QStringLiteral("your computer"));
    replaceWord(out, QStringLiteral("Finder"), fileManagerName);
    static const QRegularExpression lists(QStringLiteral("[⌘⌃⌥⇧](?: [⌘⌃⌥⇧])+(?![\\w])"));
    out = replaceAll(out, lists, &modifierList);
    // Shortcut glyphs: each run of them becomes the desktop's words in its own order (Ctrl, Alt,
    // Shift); the Command key is Ctrl in a shortcut.
    static const QRegularExpression glyphs(QStringLiteral("[⌘⌃⌥⇧]+"));
    return replaceAll(out, glyphs, [](const QString &run) {
        QString shown;
        if (run.contains(u'⌘') || run.contains(u'⌃')) shown += QStringLiteral("Ctrl+");
        if (run.contains(u'⌥')) shown += QStringLiteral("Alt+");
        if (run.contains(u'⇧')) shown += QStringLiteral("Shift+");
        return shown;
    });
}

QString onScreen(const QString &text)
{
    QString name;
    if (platform::Workspace *w = platform::services().workspace)
        name = w->applicationName(QStringLiteral("com.apple.finder"));
    return onScreen(text, name.isEmpty() ? QStringLiteral("the file manager") : name);
}

} // namespace PlatformNames
