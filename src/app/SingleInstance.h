#pragma once
// One running instance per session: the first plain launch owns the session bus name
// "app.kestrin.Kestrin" and serves a small interface on it; a later launch hands its request
// over (show the Settings window, or move these files) and ends.
//
//   app.kestrin.Kestrin at /app/kestrin/Kestrin
//     ShowSettings()
//     ShowPanel(s activationToken)   as the hotkey does; the token (may be empty) is the
//                           launcher's, for the panel's window
//     MoveFiles(as paths)   absolute paths, in order; an empty list fails with
//                           app.kestrin.Kestrin.Error.NoFiles "No files were provided."

#include "app/LaunchRequest.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace SingleInstance {

extern const QString serviceName;   // "app.kestrin.Kestrin"
extern const QString objectPath;    // "/app/kestrin/Kestrin"
extern const QString interfaceName; // "app.kestrin.Kestrin"
extern const QString noFilesError;  // "app.kestrin.Kestrin.Error.NoFiles"

// The running instance's side. Calls are answered on the main thread, as they arrive.
class Server : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.kestrin.Kestrin")

public:
    struct Handlers
    {
        std::function<void()> showSettings;
        // The failure's message, or none when the files are on their way to the panel.
        std::function<std::optional<QString>(const QStringList &paths)> moveFiles;
        std::function<void(const QString &activationToken)> showPanel{};
    };

    enum class Claim { owned, taken, noBus };

    explicit Server(Handlers handlers, QObject *parent = nullptr);
    ~Server() override;

    // Serves the interface on `bus` and asks for the name, without queueing for it: `taken`
    // when another instance holds it (nothing is served then), `noBus` without a session bus.
    Claim claim(const QDBusConnection &bus);

public Q_SLOTS:
    Q_SCRIPTABLE void ShowSettings();
    Q_SCRIPTABLE void ShowPanel(const QString &activationToken);
    Q_SCRIPTABLE void MoveFiles(const QStringList &paths);

private:
    Handlers m_handlers;
    std::optional<QDBusConnection> m_bus;
};

struct Answer
{
    int exitCode = 0; // 0: the instance took the request
    QString error;    // the instance's (or the bus's) message otherwise
};

// A later launch's side: hands the request to the instance that owns the name.
Answer handOver(const QDBusConnection &bus, const LaunchRequest::Request &request);

} // namespace SingleInstance
