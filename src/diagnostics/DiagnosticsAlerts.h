#pragma once
// The diagnostics' alerts: the "Send Diagnostics?" question and the messages after it, shown
// without waiting (each deletes itself once answered), in front, in the desktop's light or dark
// look. Main thread only.

#include <QString>

class QMessageBox;

namespace DiagnosticsAlerts {

enum class SendChoice { createEmail, cancel, saveFile };

// "Create Email" (default, Return), "Cancel" (Escape), "Save File Instead".
QMessageBox *sendQuestion();
// The answer once the question is finished; closing it counts as Cancel.
SendChoice choice(const QMessageBox &question);
// A message with an OK button.
QMessageBox *message(const QString &title, const QString &text);
QMessageBox *prepareFailed(const QString &error);
// Shows the alert in front and gives it the keyboard.
void show(QMessageBox *box);

} // namespace DiagnosticsAlerts
