/*
 * Words the clash question and carries it from the mover's thread to the main one and back. The
 * resolver blocks its caller while the asker runs, then returns the ClashAnswer as the callback's
 * result. The button titles and answer() rely on the same order, so neither can be rearranged
 * alone.
 */
#include "mover/ClashQuestion.h"

#include "platform/Dispatch.h"
#include "platform/Services.h"

namespace ClashQuestion {

namespace {
QString lastComponent(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}
} // namespace

QString messageText(const QUrl &target)
{
    QString path = target.toLocalFile();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash <= 0 ? QStringLiteral("/") : path.left(slash);
    return QStringLiteral("“") + lastComponent(path) + QStringLiteral("” already exists in “") +
           lastComponent(folder) + QStringLiteral("”");
}

QString informativeText()
{
    return QStringLiteral("What would you like to do with the file you are moving?");
}

QStringList buttonTitles()
{
    return {QStringLiteral("Keep Both"), QStringLiteral("Replace"), QStringLiteral("Skip")};
}

QString suppressionTitle()
{
    return QStringLiteral("Apply to all");
}

ClashAnswer answer(int button, bool multiple, bool suppressionChecked)
{
    // ClashChoice lists replace first, so the index can't simply be cast: 0 gives keepBoth, and so
    // does an index out of range such as -1.
    const ClashChoice choice = button == 1   ? ClashChoice::replace
                               : button == 2 ? ClashChoice::skip
                                             : ClashChoice::keepBoth;
    return {choice, multiple && suppressionChecked};
}

Mover::ResolveClash mainThreadResolver(ClashAsker &asker, bool multiple,
                                       std::function<void()> beforeAsking)
{
    return [&asker, multiple, beforeAsking = std::move(beforeAsking)](const QUrl &target) {
        ClashAnswer result;
        // The block holds `result` and `target` by reference, which works only because sync
        // returns after it has run; an asynchronous call would leave both dangling.
        platform::services().dispatch->main().sync([&] {
            if (beforeAsking) beforeAsking();
            result = asker.askClash(target, multiple);
        });
        return result;
    };
}

} // namespace ClashQuestion
