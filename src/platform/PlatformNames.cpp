#include "platform/PlatformNames.h"

#include "platform/Services.h"
#include "platform/Workspace.h"

#include <QRegularExpression>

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

} // namespace

QString onScreen(const QString &text, const QString &fileManagerName)
{
    QString out = text;
    replaceWord(out, QStringLiteral("System Settings"), QStringLiteral("Settings"));
    replaceWord(out, QStringLiteral("macOS"), QStringLiteral("the system"));
    replaceWord(out, QStringLiteral("Finder"), fileManagerName);
    // Shortcut glyphs: each run of them becomes the desktop's words in its own order (Ctrl, Alt,
    // Shift); the Command key is Ctrl here.
    static const QRegularExpression glyphs(QStringLiteral("[⌘⌃⌥⇧]+"));
    QString shown;
    qsizetype last = 0;
    auto it = glyphs.globalMatch(out);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString run = m.captured();
        shown += out.mid(last, m.capturedStart() - last);
        if (run.contains(u'⌘') || run.contains(u'⌃')) shown += QStringLiteral("Ctrl+");
        if (run.contains(u'⌥')) shown += QStringLiteral("Alt+");
        if (run.contains(u'⇧')) shown += QStringLiteral("Shift+");
        last = m.capturedEnd();
    }
    return shown + out.mid(last);
}

QString onScreen(const QString &text)
{
    QString name;
    if (platform::Workspace *w = platform::services().workspace)
        name = w->applicationName(QStringLiteral("com.apple.finder"));
    return onScreen(text, name.isEmpty() ? QStringLiteral("the file manager") : name);
}

} // namespace PlatformNames
