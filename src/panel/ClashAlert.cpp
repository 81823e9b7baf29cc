/*
 * Builds the name-clash message box and turns the pressed button into a ClashAnswer. `make` only
 * constructs the box, while `askClash` shows it and blocks in a nested event loop until it closes.
 * The two are tied together by an index stored on each button, which `askClash` reads back and
 * passes to ClashQuestion.
 */
#include "panel/ClashAlert.h"

#include "panel/MoveNSPanel.h"
#include "panel/MovePanelController.h"
#include "platform/PlatformNames.h"
#include "platform/Services.h"
#include "platform/WindowSystem.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>

#include <memory>

QMessageBox *ClashAlert::make(const QUrl &target, bool multiple, QWindow *over)
{
    auto *box = new QMessageBox;
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Kestrin"));
    box->setText(PlatformNames::onScreen(ClashQuestion::messageText(target)));
    box->setInformativeText(ClashQuestion::informativeText());
    box->setTextFormat(Qt::PlainText); // a file name is never markup
    const QStringList titles = ClashQuestion::buttonTitles();
    QList<QPushButton *> buttons;
    for (const QString &title : titles) {
        QPushButton *button = box->addButton(title, QMessageBox::ActionRole);
        // The size is read before the append, so the buttons get 0, 1, 2 in the order of the
        // titles.
        button->setProperty("kestrin.index", int(buttons.size()));
        buttons.append(button);
    }
    // The position decides the role: the first title is the default and the third the escape
    // button, so reordering the titles changes what the keys do. `value` gives null when the list
    // is shorter.
    box->setDefaultButton(buttons.value(0));
    box->setEscapeButton(buttons.value(2));
    if (multiple) box->setCheckBox(new QCheckBox(ClashQuestion::suppressionTitle(), box));
    box->setWindowModality(Qt::ApplicationModal);
    box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Forces the native window to be created; before that `windowHandle` is null and the transient
    // parent could not be set.
    box->winId();
    if (over && box->windowHandle()) box->windowHandle()->setTransientParent(over);
    return box;
}

ClashAnswer ClashAlert::askClash(const QUrl &target, bool multiple)
{
    QWindow *panel = MovePanelController::shared().panel.data();
    // The box has no parent, so it is owned here and deleted on return.
    std::unique_ptr<QMessageBox> box(make(target, multiple, panel));
    // Shown ahead of `exec`, because `exec` blocks and the window has to be activated before that.
    box->show();
    // The alert comes to the front and takes the keyboard, as the answer to the key press that
    // started the move.
    if (platform::WindowSystem *ws = platform::services().windowSystem; ws && box->windowHandle())
        ws->activate(*box->windowHandle());
    box->exec();
    // Closing the alert counts as its escape button; anything unknown as the default.
    const QAbstractButton *clicked = box->clickedButton();
    const int index = clicked ? clicked->property("kestrin.index").toInt() : 0;
    // Without several files there is no check box, which counts as unchecked.
    return ClashQuestion::answer(index, multiple, box->checkBox() && box->checkBox()->isChecked());
}
