/*
 * Builds the alerts as unparented message boxes and reads back which button ended the question.
 * One shared builder gives each box its plain-text title and explanation, icon and palette, and
 * the question and the messages then add their own buttons. A caller creates a box, passes it to
 * show, which returns at once, and for the question calls choice after it has finished.
 */
#include "diagnostics/DiagnosticsAlerts.h"

#include "diagnostics/Diagnostics.h"
#include "panel/BrandPalette.h"
#include "platform/PlatformNames.h"
#include "platform/Services.h"
#include "platform/WindowSystem.h"
#include "settings/AppSettings.h"
#include "settings/SettingsTabState.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>

namespace DiagnosticsAlerts {

namespace {

// Ties a button to its SendChoice, so that reading the answer depends on neither the label nor the
// button role.
const char *kChoice = "kestrin.choice";

// The settings window's colours, so that an alert over it reads as part of it.
QPalette palette()
{
    QPalette p = QApplication::palette();
    if (!BrandPalette::shared().dark()) return p;
    const QColor window(0x24, 0x25, 0x28), text(0xec, 0xec, 0xef), button(0x40, 0x41, 0x47);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor(0x26, 0x27, 0x2a));
    p.setColor(QPalette::AlternateBase, QColor(0x30, 0x31, 0x35));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, BrandPalette::shared().accent());
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Light, QColor(0x4a, 0x4b, 0x52));
    p.setColor(QPalette::Midlight, QColor(0x44, 0x45, 0x4b));
    p.setColor(QPalette::Mid, QColor(0x3b, 0x3c, 0x41));
    p.setColor(QPalette::Dark, QColor(0x1a, 0x1a, 0x1c));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::PlaceholderText, QColor(0x9d, 0x9e, 0xa5));
    // Setting a role without a group fills every group, so the dimmed disabled colours must come
    // after the general ones or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x9d, 0x9e, 0xa5));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x9d, 0x9e, 0xa5));
    return p;
}

// The box has no parent, so whoever receives it must see that it is deleted.
QMessageBox *make(const QString &title, const QString &text)
{
    auto *box = new QMessageBox;
    box->setWindowTitle(QStringLiteral("Kestrin"));
    box->setTextFormat(Qt::PlainText); // file names are never markup
    box->setText(PlatformNames::onScreen(title));
    box->setInformativeText(PlatformNames::onScreen(text));
    const QIcon icon = SettingsTabState(AppSettings::shared(), {}).appIcon();
    box->setIconPixmap(icon.pixmap(64, 64));
    box->setPalette(palette());
    // The title reads as one, above the explanation.
    if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
        // The label is looked up by Qt's internal object name; if that finds nothing, the title
        // merely keeps its normal weight.
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
    }
    return box;
}

} // namespace

QMessageBox *sendQuestion()
{
    QMessageBox *box = make(QStringLiteral("Send Diagnostics?"), Diagnostics::sendQuestionText());
    QPushButton *create = box->addButton(QStringLiteral("Create Email"), QMessageBox::AcceptRole);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton *save =
        box->addButton(QStringLiteral("Save File Instead"), QMessageBox::ActionRole);
    create->setProperty(kChoice, int(SendChoice::createEmail));
    cancel->setProperty(kChoice, int(SendChoice::cancel));
    save->setProperty(kChoice, int(SendChoice::saveFile));
    box->setDefaultButton(create);
    // Closing the window then counts as a click on Cancel too, not only Escape.
    box->setEscapeButton(cancel);
    return box;
}

SendChoice choice(const QMessageBox &question)
{
    const QAbstractButton *clicked = question.clickedButton();
    // The validity check matters because a missing property would convert to 0, which is
    // createEmail; a valid 2 reads back as saveFile.
    if (!clicked || !clicked->property(kChoice).isValid()) return SendChoice::cancel;
    return SendChoice(clicked->property(kChoice).toInt());
}

QMessageBox *message(const QString &title, const QString &text)
{
    QMessageBox *box = make(title, text);
    box->setDefaultButton(box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole));
    // The box frees itself on closing, so its pointer must not be kept past that.
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

QMessageBox *prepareFailed(const QString &error)
{
    return message(QStringLiteral("Couldn’t send diagnostics"),
                   QStringLiteral("Kestrin couldn’t prepare the diagnostics file: ") + error);
}

void show(QMessageBox *box)
{
    // Modality and flags are set before showing, since changing a window flag hides a visible
    // widget.
    box->setWindowModality(Qt::NonModal);
    // In front of the file manager window that the reveal opens at the same time.
    box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box->show();
    box->raise();
    box->activateWindow();
    // The native window handle exists only once the box has been shown, so this step comes last.
    if (platform::WindowSystem *ws = platform::services().windowSystem; ws && box->windowHandle())
        ws->activate(*box->windowHandle());
}

} // namespace DiagnosticsAlerts
