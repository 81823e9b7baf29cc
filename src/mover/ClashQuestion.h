#pragma once
// The question asked when a moved item's name is taken in the destination: its texts, its
// buttons and how the pressed button becomes a ClashAnswer. The panel draws it (ClashAsker).

#include "mover/MoveOutcome.h"
#include "mover/Mover.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace ClashQuestion {

// "“Report.pdf” already exists in “Invoices”"
QString messageText(const QUrl &target);
QString informativeText();
// In the order they are added; the first is the default button.
QStringList buttonTitles();
// The check box, shown only when the move holds more than one file.
QString suppressionTitle();
// `button` is the index of the pressed button in buttonTitles() (anything else: the default).
ClashAnswer answer(int button, bool multiple, bool suppressionChecked);

} // namespace ClashQuestion

// Shows the clash question modally on the main thread and returns the user's answer.
class ClashAsker
{
public:
    virtual ~ClashAsker() = default;
    virtual ClashAnswer askClash(const QUrl &target, bool multiple) = 0;
};

namespace ClashQuestion {

// A clash callback for the mover's worker thread: hops synchronously to the main queue, runs
// `beforeAsking` there (the panel ends its waiting state), then asks. The asker must outlive the
// move.
Mover::ResolveClash mainThreadResolver(ClashAsker &asker, bool multiple,
                                       std::function<void()> beforeAsking = {});

} // namespace ClashQuestion
