/*
 * Keeps one instance per session and carries requests between launches over the session bus. A
 * launch first calls claim(): if it gets the name, its server turns incoming calls into handler
 * calls; if the name is taken, handOver() can send the request to the owner and wait for the
 * outcome. Method names, argument types and the constants here must agree on both sides, as the
 * bus matches them at run time.
 */
#include "app/SingleInstance.h"

#include "app/Log.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>

namespace SingleInstance {

const QString serviceName = QStringLiteral("app.kestrin.Kestrin");
const QString objectPath = QStringLiteral("/app/kestrin/Kestrin");
const QString interfaceName = QStringLiteral("app.kestrin.Kestrin");
const QString noFilesError = QStringLiteral("app.kestrin.Kestrin.Error.NoFiles");

namespace {

// Bounds how long a later launch waits for an instance that does not respond.
constexpr int handOverTimeoutMs = 10000;

} // namespace

Server::Server(Handlers handlers, QObject *parent)
    : QObject(parent), m_handlers(std::move(handlers))
{
}

Server::~Server()
{
    // m_bus is set only by a successful claim; a failed one has already withdrawn its object or
    // never registered it.
    if (m_bus) m_bus->unregisterObject(objectPath);
}

Server::Claim Server::claim(const QDBusConnection &bus)
{
    if (!bus.isConnected() || !bus.interface()) return Claim::noBus;
    QDBusConnection connection = bus;
    // Served before the name is asked for, so a launch that finds the name owned always finds
    // the interface behind it.
    if (!connection.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots))
        return Claim::taken;
    // Without queueing, a name held elsewhere is reported at once instead of being passed on to
    // this process later.
    const auto reply = connection.interface()->registerService(
        serviceName, QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    // An invalid reply means the request itself failed, hence noBus; a valid one with another
    // result means the name has an owner. Either way the object is withdrawn, so this process does
    // not serve without the name.
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        connection.unregisterObject(objectPath);
        return reply.isValid() ? Claim::taken : Claim::noBus;
    }
    m_bus = connection;
    return Claim::owned;
}

void Server::ShowSettings()
{
    Log::write(QStringLiteral("instance: a second launch asks for the Settings window"));
    if (m_handlers.showSettings) m_handlers.showSettings();
}

void Server::ShowPanel(const QString &activationToken)
{
    // Only the presence of a token is logged, not its text.
    Log::write(QStringLiteral("instance: a launch asks for the panel") +
               (activationToken.isEmpty() ? QString()
                                          : QStringLiteral(" with an activation token")));
    if (m_handlers.showPanel) m_handlers.showPanel(activationToken);
}

void Server::MoveFiles(const QStringList &paths)
{
    // The instance runs in a folder of its own: a relative path would name another file.
    for (const QString &path : paths) {
        // Every path is checked before the handler runs, so one bad path refuses the whole request
        // and no file is moved.
        if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
            Log::write(QStringLiteral("instance: refused MoveFiles with a path that is not "
                                      "absolute ") +
                       Log::list(QStringList{path}));
            sendErrorReply(QDBusError::InvalidArgs,
                           QStringLiteral("Not an absolute path: ") + path);
            return;
        }
    }
    // An empty list passes the loop and reaches the handler, whose message then goes back under
    // the NoFiles error name. Without a handler the call succeeds and does nothing.
    const std::optional<QString> error =
        m_handlers.moveFiles ? m_handlers.moveFiles(paths) : std::nullopt;
    if (error) sendErrorReply(noFilesError, *error);
}

Answer handOver(const QDBusConnection &bus, const LaunchRequest::Request &request)
{
    // Files win over the panel when both are set, and a request with neither shows the settings.
    // The arguments below are chosen in the same order, so they fit the method.
    const QString method = request.files   ? QStringLiteral("MoveFiles")
                           : request.panel ? QStringLiteral("ShowPanel")
                                           : QStringLiteral("ShowSettings");
    QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, method);
    if (request.files) call << request.paths;
    else if (request.panel) call << request.activationToken;
    // The instance runs; it is not to be started by the bus.
    call.setAutoStartService(false);
    // Blocks this launch until the reply, an error or the timeout.
    const QDBusMessage reply = bus.call(call, QDBus::Block, handOverTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        Log::write(request.files ? QStringLiteral("instance: handed ") + Log::list(request.paths) +
                                       QStringLiteral(" to the running instance")
                                 : QStringLiteral("instance: handed over to the running instance"));
        return {0, {}};
    }
    // An error may come without text; its name is then reported instead.
    const QString message =
        reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    Log::write(QStringLiteral("instance: the running instance did not take the request: ") +
               message);
    return {1, message};
}

} // namespace SingleInstance
