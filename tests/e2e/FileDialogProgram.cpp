// A Qt application showing its own (non-native) file dialog, for the end-to-end tests:
//   kestrin_e2e_filedialog open|save <start folder> [file name]
// Prints the chosen path when the dialog is accepted, "cancelled" otherwise.
//   kestrin_e2e_filedialog portal-open | portal-save [file name]
// asks the desktop portal for a file to open or save instead (the dialog then belongs to the
// portal's process) and prints the path it answers.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFileDialog>
#include <QUrl>
#include <cstdio>

namespace {

// Flushes at once because output to a pipe is buffered, and a test reading it should not have to
// wait for the program to exit.
void print(const QString &text)
{
    const QByteArray out = text.toUtf8() + '\n';
    std::fwrite(out.constData(), 1, out.size(), stdout);
    std::fflush(stdout);
}

// Receives the portal request's Response signal.
class PortalAnswer : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    void response(uint code, const QVariantMap &results)
    {
        const QStringList uris = results.value(QStringLiteral("uris")).toStringList();
        print(code == 0 && !uris.isEmpty() ? QUrl(uris.first()).toLocalFile()
                                           : QStringLiteral("cancelled"));
        // Ends the event loop that portalAsk is running, and the value passed here becomes the
        // program's exit status.
        QCoreApplication::exit(code == 0 ? 0 : 1);
    }
};

// Sends the request and then waits in the event loop for PortalAnswer to end it. Returns 2 when
// the portal refuses the call, which keeps that apart from the 1 of a cancelled dialog.
int portalAsk(bool save, const QString &name)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString token = QStringLiteral("kestrin%1").arg(QCoreApplication::applicationPid());
    // The portal derives the request's path from the caller's bus name without its colon and with
    // dots as underscores: ":1.42" becomes "1_42", so process 1234 gets
    // ".../request/1_42/kestrin1234".
    QString sender = bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString handle =
        QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    PortalAnswer answer;
    // Subscribes before the call goes out; otherwise a quick answer could arrive with nobody
    // listening.
    bus.connect(QString(), handle, QStringLiteral("org.freedesktop.portal.Request"),
                QStringLiteral("Response"), &answer, SLOT(response(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.FileChooser"),
        save ? QStringLiteral("SaveFile") : QStringLiteral("OpenFile"));
    // Must be the same token as in handle, or the Response would come from a path nobody listens
    // on.
    QVariantMap options{{QStringLiteral("handle_token"), token}};
    if (save && !name.isEmpty()) options.insert(QStringLiteral("current_name"), name);
    call << QString()
         << (save ? QStringLiteral("Portal Save Report") : QStringLiteral("Portal Open Report"))
         << options;
    // The 20 seconds cover only the portal's acceptance of the request. The user's choice comes
    // later through the signal and has no time limit here.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 20000);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        print(QStringLiteral("portal error: ") + reply.errorMessage());
        return 2;
    }
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kestrin-e2e-filedialog"));
    const QStringList args = app.arguments();
    // value() gives an empty string for a missing argument, so no count check is needed. Without a
    // known mode the program falls through to the Open dialog.
    if (args.value(1) == QLatin1String("portal-open")) return portalAsk(false, {});
    if (args.value(1) == QLatin1String("portal-save")) return portalAsk(true, args.value(2));
    const bool save = args.value(1) == QLatin1String("save");
    QFileDialog dialog(nullptr,
                       save ? QStringLiteral("Save Report") : QStringLiteral("Open Report"),
                       args.value(2));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving must accept a name that does not exist yet, while opening insists on an existing
    // file.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The count includes the program name, so a file name is present from four arguments on.
    if (save && args.size() > 3) dialog.selectFile(args.value(3));
    const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    const QByteArray out =
        (accepted ? dialog.selectedFiles().constFirst() : QStringLiteral("cancelled")).toUtf8() +
        '\n';
    std::fwrite(out.constData(), 1, out.size(), stdout);
    return accepted ? 0 : 1;
}

#include "FileDialogProgram.moc"
