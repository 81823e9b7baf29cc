#include "platform/linux/AtspiDialogLocation.h"

#include "platform/linux/AtspiAccessibility.h"

namespace platform {

LocationField AtspiDialogLocation::locationField(qint32 pid, bool isSave)
{
    return forToolkit(m_accessibility.toolkitName(pid), isSave);
}

QString AtspiDialogLocation::toolkit(qint32 pid)
{
    return m_accessibility.toolkitLabel(pid);
}

LocationField AtspiDialogLocation::forToolkit(const QString &toolkit, bool isSave)
{
    LocationField field;
    if (toolkit.compare(QLatin1String("GTK"), Qt::CaseInsensitive) == 0) {
        // Ctrl+L shows the location entry inside the same dialog, or focuses it when it is
        // already there. In a Save dialog that entry is the name field: it takes a path,
        // and the name the user had in it must come back after the folder changes.
        field.keyChar = QLatin1Char('l');
        field.keyFallback = 37;
        field.keyFlags = flagCommand;
        field.inSameContainer = true;
        field.mayBeFocusedBefore = true;
        field.nameFieldTakesPath = isSave;
        field.keepsFileName = isSave;
    } else if (toolkit.compare(QLatin1String("Qt"), Qt::CaseInsensitive) == 0) {
        // Qt's own file dialog has no location shortcut: its focused file-name field takes a
        // folder path, and Return goes there with the dialog kept open.
        field.postsKey = false;
        field.inSameContainer = true;
        field.mayBeFocusedBefore = true;
        field.nameFieldTakesPath = true;
        field.keepsFileName = isSave;
        field.pathStaysAfterMove = true;
    }
    return field;
}

} // namespace platform
