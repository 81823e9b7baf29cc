/*
 * Brings folder paths to one spelling by text alone and answers questions about their parts.
 * standardized first runs a check that builds no string for absolute paths, and rebuilds only what
 * fails it, so an absolute path already in form costs one scan. The containment tests compare
 * plain prefixes and therefore need both arguments standardised, while the functions for parent,
 * last component and count cope with repeated or trailing separators themselves.
 */
#include "search/Paths.h"

#include <QList>

namespace Paths {

namespace {
QString rebuild(const QString &path);
}

bool isStandardized(QStringView path)
{
    const qsizetype n = path.size();
    if (n == 0)
        return true;
    if (path[0] != u'/') // relative paths are rare: let the full rule decide
        return rebuild(path.toString()) == path;
    if (n > 1 && path[n - 1] == u'/')
        return false;
    // No component may be empty (apart from the root's), "." or "..": one pass.
    const char16_t *d = path.utf16();
    qsizetype start = 1;
    // Running to n closes the last component as if a separator followed it.
    for (qsizetype i = 1; i <= n; ++i) {
        if (i < n && d[i] != u'/')
            continue;
        const qsizetype len = i - start;
        if (len == 0) {
            if (i < n)
                return false;
            break; // the root alone
        }
        // Names that merely begin with dots, such as ".git" or "...", pass.
        if (d[start] == u'.' && (len == 1 || (len == 2 && d[start + 1] == u'.')))
            return false;
        start = i + 1;
    }
    return true;
}

namespace {

QString rebuild(const QString &path)
{
    const bool absolute = path.startsWith(u'/');
    QList<QStringView> parts;
    const QStringView view(path);
    qsizetype start = 0;
    while (start <= view.size()) {
        qsizetype end = view.indexOf(u'/', start);
        if (end < 0)
            end = view.size();
        const QStringView part = view.mid(start, end - start);
        if (part.isEmpty() || part == u".") {
            // dropped
        } else if (part == u"..") {
            // "a/../../b" drops "a", then keeps the second ".." and gives "../b"; "/../b" gives
            // "/b".
            if (!parts.isEmpty() && parts.last() != u"..")
                parts.removeLast();
            else if (!absolute)
                parts.append(part); // nothing to resolve it against
        } else {
            parts.append(part);
        }
        start = end + 1;
    }
    QString out;
    out.reserve(path.size());
    if (absolute)
        out.append(u'/');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out.append(u'/');
        out.append(parts[i]);
    }
    // "a/.." resolves to nothing, which would look like an empty path.
    if (!absolute && out.isEmpty() && !path.isEmpty())
        out = QStringLiteral(".");
    return out;
}

} // namespace

QString standardized(const QString &path)
{
    return isStandardized(path) ? path : rebuild(path);
}

bool isInside(QStringView path, QStringView folder)
{
    if (folder.isEmpty())
        return false;
    if (folder.endsWith(u'/'))
        return path.size() > folder.size() && path.startsWith(folder);
    // The size test keeps the index in range and asks for at least one character after the
    // separator; the separator test turns away "/abc" for folder "/a".
    return path.size() > folder.size() + 1 && path[folder.size()] == u'/' &&
           path.startsWith(folder);
}

bool isSameOrInside(QStringView path, QStringView folder)
{
    return (!folder.isEmpty() && path == folder) || isInside(path, folder);
}

QString parent(const QString &path)
{
    qsizetype end = path.size();
    while (end > 1 && path[end - 1] == u'/')
        --end;
    const qsizetype slash = path.lastIndexOf(u'/', end - 1);
    if (slash < 0)
        return QString();
    if (slash == 0)
        return QStringLiteral("/");
    // In "/a//b" the last separator is at 3; cut moves to 2, giving "/a" and not "/a/".
    qsizetype cut = slash;
    while (cut > 1 && path[cut - 1] == u'/')
        --cut;
    return path.left(cut);
}

QString lastComponent(const QString &path)
{
    qsizetype end = path.size();
    while (end > 1 && path[end - 1] == u'/')
        --end;
    if (end == 1 && path.startsWith(u'/'))
        return QStringLiteral("/");
    const qsizetype slash = path.lastIndexOf(u'/', end - 1);
    // Without a separator slash is -1, so the text is taken from index 0.
    return path.mid(slash + 1, end - slash - 1);
}

int componentCount(QStringView path)
{
    int count = path.startsWith(u'/') ? 1 : 0;
    bool inPart = false;
    for (QChar c : path) {
        if (c == u'/') {
            inPart = false;
        } else if (!inPart) {
            inPart = true;
            ++count;
        }
    }
    return count;
}

} // namespace Paths
