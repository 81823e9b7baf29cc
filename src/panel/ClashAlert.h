#pragma once
// The name-clash question as a modal alert over the move panel: "Keep Both" (the default, on
// Return), "Replace" and "Skip" (also Escape: nothing changes), with "Apply to all" when the
// move holds several files.

#include "mover/ClashQuestion.h"

class QMessageBox;
class QWindow;

class ClashAlert final : public ClashAsker
{
public:
    ClashAnswer askClash(const QUrl &target, bool multiple) override;

    // The alert as it is shown, for a look at it without running it; `over` is the window it
    // belongs to (the panel), when there is one.
    static QMessageBox *make(const QUrl &target, bool multiple, QWindow *over);
};
