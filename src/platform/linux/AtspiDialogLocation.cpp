#include "platform/linux/AtspiDialogLocation.h"

#include "platform/linux/AtspiAccessibility.h"

namespace platform {

LocationField AtspiDialogLocation::locationField(qint32 pid, bool isSave)
{
    if (m_withoutKeys) return withoutKeys(m_accessibility.toolkitLabel(pid), isSave);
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

LocationField AtspiDialogLocation::withoutKeys(const QString &toolkitLabel, bool isSave)
{
    const QString name = toolkitLabel.section(QLatin1Char(' '), 0, 0);
    LocationField field = forToolkit(name, isSave);
    const bool gtk3 = toolkitLabel == QLatin1String("GTK 3");
    const bool gtk4 = toolkitLabel == QLatin1String("GTK 4");
    if (gtk3 || (gtk4 && isSave)) {
        // The Save dialog's focused name field takes the folder's path. GTK 3's Open dialog
        // shows its location entry through the file chooser's action, focused.
        field.postsKey = false;
        if (gtk3 && !isSave) field.showAction = QStringLiteral("show_location");
        // GTK 4's name field does nothing on "activate": its Save button goes to the folder.
        field.confirm = gtk3 ? LocationField::Confirm::activateField
                             : LocationField::Confirm::pressConfirmButton;
    } else if (name.compare(QLatin1String("Qt"), Qt::CaseInsensitive) == 0) {
        // The file-name field already takes the path; the dialog's default button goes there.
        field.confirm = LocationField::Confirm::pressConfirmButton;
    }
    return field;
}

} // namespace platform
