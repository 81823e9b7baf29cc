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
    LocationField locationField(qint32 pid, bool isSave) override;
    QString toolkit(qint32 pid) override;

    // The rules for a toolkit by its AT-SPI name ("GTK", "Qt"); the product's own rules
    // for any other.
    static LocationField forToolkit(const QString &toolkit, bool isSave);

private:
    AtspiAccessibility &m_accessibility;
};

} // namespace platform
