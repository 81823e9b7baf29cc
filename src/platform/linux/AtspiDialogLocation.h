#pragma once
// Which keystroke opens a Save/Open dialog's location field, and what counts as that field,
// for the toolkit that draws the dialog (read from the application's accessibility tree).

#include "platform/DialogLocation.h"

#include <QString>

namespace platform {

class AtspiAccessibility;

class AtspiDialogLocation final : public DialogLocation
{
public:
    explicit AtspiDialogLocation(AtspiAccessibility &accessibility) : m_accessibility(accessibility)
    {
    }
    // No synthetic keys reach other applications (a Wayland session): the key-free rules.
    void setWithoutKeys(bool withoutKeys) { m_withoutKeys = withoutKeys; }
    LocationField locationField(qint32 pid, bool isSave) override;
    QString toolkit(qint32 pid) override;

    // The rules for a toolkit by its AT-SPI name ("GTK", "Qt"); the product's own rules
    // for any other.
    static LocationField forToolkit(const QString &toolkit, bool isSave);
    // The same without synthetic keys, for a toolkit by its label ("GTK 3", "GTK 4", "Qt 6"):
    // the path goes into the field through accessibility and is confirmed by an action. Where
    // the toolkit offers no such route (GTK 4's Open dialog, other toolkits) the keyed rules
    // stand, and the jump ends where its first key cannot be sent.
    static LocationField withoutKeys(const QString &toolkitLabel, bool isSave);

private:
    AtspiAccessibility &m_accessibility;
    bool m_withoutKeys = false;
};

} // namespace platform
