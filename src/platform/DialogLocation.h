#pragma once
// The toolkit facts of a Save/Open dialog's location field: which keystroke opens it and what
// counts as that field. The dialog jump asks this for the application in front; without it
// the jump uses the product's own rules (⌘⇧G opens a "Go to Folder" field in a new sheet).

#include "platform/KeyEvents.h"

#include <QChar>
#include <QString>
#include <QtGlobal>

namespace platform {

struct LocationField
{
    // The keystroke that opens the field; none when the dialog's focused name field already
    // takes a location.
    bool postsKey = true;
    QChar keyChar = QLatin1Char('g'); // looked up on the current layout
    quint16 keyFallback = 5;          // product virtual key code when the layout has no such key
    quint64 keyFlags = flagCommand | flagShift;
    // The field may sit in the window or sheet that had the focus before the keystroke.
    bool inSameContainer = false;
    // The field may be the element that had the focus before (a name field that takes a path).
    bool mayBeFocusedBefore = false;
    // The dialog's own file-name field counts as the location field.
    bool nameFieldTakesPath = false;
    // The field held the user's file name: it is put back once the dialog has moved.
    bool keepsFileName = false;
    // The field keeps showing the path after the dialog moved there, so it cannot tell whether
    // the dialog has moved yet: the name is put back once the wait for it is over.
    bool pathStaysAfterMove = false;

    // Where no synthetic keys reach the dialog (a Wayland session): the accessible action that
    // shows the field, performed on the dialog's file chooser (GTK 3's "show_location"); empty
    // when the focused field takes the path as it is.
    QString showAction{};
    // How the path in the field is taken up: the Return key, the field's own "activate" action,
    // or a press of the dialog's confirm button (its default button, else the one titled "Save"
    // or "Open").
    enum class Confirm { returnKey, activateField, pressConfirmButton };
    Confirm confirm = Confirm::returnKey;

    bool operator==(const LocationField &) const = default;
};

class DialogLocation
{
public:
    virtual ~DialogLocation() = default;
    // For the dialog of process `pid` (a Save dialog when isSave). May block for a short
    // accessibility request; called from background queues.
    virtual LocationField locationField(qint32 pid, bool isSave) = 0;
    // The toolkit that draws the application's windows ("GTK 4", "Qt 5"), empty when unknown;
    // for reports.
    virtual QString toolkit(qint32 pid)
    {
        Q_UNUSED(pid);
        return {};
    }
};

} // namespace platform
