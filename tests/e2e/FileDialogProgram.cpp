// A Qt application showing its own (non-native) file dialog, for the end-to-end tests:
//   kestrin_e2e_filedialog open|save <start folder> [file name]
// Prints the chosen path when the dialog is accepted, "cancelled" otherwise.
#include <QApplication>
#include <QFileDialog>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kestrin-e2e-filedialog"));
    const QStringList args = app.arguments();
    const bool save = args.value(1) == QLatin1String("save");
    QFileDialog dialog(nullptr, save ? QStringLiteral("Save Report") : QStringLiteral("Open Report"), args.value(2));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (save && args.size() > 3)
        dialog.selectFile(args.value(3));
    const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    const QByteArray out = (accepted ? dialog.selectedFiles().constFirst() : QStringLiteral("cancelled")).toUtf8() + '\n';
    std::fwrite(out.constData(), 1, out.size(), stdout);
    return accepted ? 0 : 1;
}
