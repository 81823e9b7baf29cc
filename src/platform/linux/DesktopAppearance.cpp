/*
 * Works out dark mode, contrast, reduced motion, accent and icon theme from two sources, the
 * settings files of GTK and KDE and the desktop portal on the session bus. The files are read
 * during construction, so there is a state to show before the portal answers, if it ever does.
 * File changes go through reload and portal answers and signals through applyPortal; each replaces
 * its own stored part and ends in recompute. There the two parts are merged, and observers are
 * called only when the result differs from the last one.
 */
#include "platform/linux/DesktopAppearance.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QUuid>

namespace platform {

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
// Serves both as the request to ReadAll and as the filter for change signals, so the two cover the
// same settings.
const QStringList kNamespaces = {QStringLiteral("org.freedesktop.appearance"),
                                 QStringLiteral("org.gnome.desktop.interface"),
                                 QStringLiteral("org.gnome.desktop.a11y.interface")};
// The keys asked one by one of a portal too old for ReadAll.
const std::pair<const char *, const char *> kKeys[] = {
    {"org.freedesktop.appearance", "color-scheme"},
    {"org.freedesktop.appearance", "accent-color"},
    {"org.freedesktop.appearance", "contrast"},
    {"org.gnome.desktop.interface", "enable-animations"},
    {"org.gnome.desktop.interface", "icon-theme"},
    {"org.gnome.desktop.a11y.interface", "high-contrast"},
};

// A D-Bus value as plain Qt values: variants unwrapped, structures as lists.
QVariant plain(const QVariant &value)
{
    // Recursion removes variants nested to any depth, such as the variant in a variant that Read
    // returns.
    if (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        return plain(value.value<QDBusVariant>().variant());
    if (value.userType() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument arg = value.value<QDBusArgument>();
        if (arg.currentType() == QDBusArgument::StructureType) {
            // asVariant moves the read position on, which is what brings the loop to its end. A
            // colour sent as a structure of three numbers becomes a list of three.
            QVariantList fields;
            arg.beginStructure();
            while (!arg.atEnd())
                fields << plain(arg.asVariant());
            arg.endStructure();
            return fields;
        }
        if (arg.currentType() == QDBusArgument::VariantType) return plain(arg.asVariant());
    }
    return value;
}

QString readText(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened or is larger than 1 MiB (1 << 20 bytes) gives empty text, the
    // same as an empty file.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text) || f.size() > (1 << 20)) return {};
    return QString::fromUtf8(f.readAll());
}

} // namespace

DesktopAppearance::DesktopAppearance() : DesktopAppearance(Options{}) {}

DesktopAppearance::DesktopAppearance(Options options) : m_options(std::move(options))
{
    // Must come first: reload and watchFiles both build their paths from this folder.
    if (m_options.configHome.isEmpty()) m_options.configHome = defaultConfigHome();
    reload();
    watchFiles();
    // D-Bus needs the application object; without one (the command line) the files decide.
    if (m_options.usePortal && QCoreApplication::instance()) readPortal();
}

DesktopAppearance::~DesktopAppearance()
{
    // The name is empty when readPortal never ran, and then there is no connection to drop.
    if (!m_connectionName.isEmpty()) QDBusConnection::disconnectFromBus(m_connectionName);
}

void DesktopAppearance::observe(std::function<void()> onChange)
{
    // Not called on being added: an observer hears only later changes and has to read the present
    // state itself.
    m_observers.push_back(std::move(onChange));
}

void DesktopAppearance::observeIconTheme(std::function<void(const QString &)> onChange)
{
    m_iconObservers.push_back(std::move(onChange));
}

QString DesktopAppearance::defaultConfigHome()
{
    const QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A variable that is set but empty counts as unset.
    return home.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : home;
}

std::vector<DesktopSettings> DesktopAppearance::readFiles(const QString &home)
{
    // A missing file still takes its place in the list, as settings parsed from empty text.
    // recompute passes the list to merge in this order.
    return {DesktopSettings::fromGtk(readText(home + "/gtk-4.0/settings.ini")),
            DesktopSettings::fromGtk(readText(home + "/gtk-3.0/settings.ini")),
            DesktopSettings::fromKde(readText(home + "/kdeglobals"))};
}

void DesktopAppearance::reload()
{
    m_files = readFiles(m_options.configHome);
    recompute();
}

void DesktopAppearance::applyPortal(const QVariantMap &values)
{
    // Adds to the earlier values and replaces those with the same name, so a signal about one key
    // leaves the others as they were.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m_portalValues.insert(it.key(), it.value());
    recompute();
}

void DesktopAppearance::recompute()
{
    const DesktopSettings merged =
        DesktopSettings::merge(DesktopSettings::fromPortal(m_portalValues), m_files);
    AppearanceState state;
    // A setting that no source gives counts as off; the accent is passed on as merged, without a
    // default here.
    state.dark = merged.dark.value_or(false);
    state.increaseContrast = merged.increaseContrast.value_or(false);
    state.reduceMotion = merged.reduceMotion.value_or(false);
    state.accent = merged.accent;
    // Compared before m_merged is overwritten. The icon theme is not copied into the state, so it
    // needs this check and its own observers.
    const bool iconsChanged = merged.iconTheme != m_merged.iconTheme;
    m_merged = merged;
    if (iconsChanged)
        for (const auto &observer : m_iconObservers)
            observer(iconTheme());
    // Portal and files often report something that changes nothing here, such as an unrelated key
    // in kdeglobals; observers then hear nothing. The new state is stored before the calls, so an
    // observer that asks back sees it.
    if (state == m_state) return;
    m_state = state;
    for (const auto &observer : m_observers)
        observer();
}

void DesktopAppearance::watchFiles()
{
    m_watcher = new QFileSystemWatcher(this);
    const QString home = m_options.configHome;
    // The folders too: settings files are often replaced by a rename, or created later.
    for (const QString &dir : {home, home + "/gtk-3.0", home + "/gtk-4.0"})
        if (QFileInfo(dir).isDir()) m_watcher->addPath(dir);
    // The watcher forgets a file that is removed or replaced by a rename, so this runs again after
    // each change. The check against files() keeps a path from being added twice.
    auto addFiles = [this, home] {
        for (const QString &file :
             {home + "/gtk-3.0/settings.ini", home + "/gtk-4.0/settings.ini", home + "/kdeglobals"})
            if (QFileInfo::exists(file) && !m_watcher->files().contains(file))
                m_watcher->addPath(file);
    };
    addFiles();
    auto changed = [this, addFiles](const QString &) {
        // Watching comes before reading, so a write that follows the read is still noticed.
        addFiles();
        reload();
    };
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, changed);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, changed);
}

void DesktopAppearance::readPortal()
{
    // A name of its own gives each object a private connection, which the destructor can close
    // without touching other users of the session bus.
    m_connectionName = QStringLiteral("kestrin-appearance-") + QUuid::createUuid().toString();
    QDBusConnection bus =
        m_options.busAddress.isEmpty()
            ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName)
            : QDBusConnection::connectToBus(m_options.busAddress, m_connectionName);
    if (!bus.isConnected()) return;
    // Subscribed before the first read is sent, so a change made while the answer is on its way is
    // not missed.
    bus.connect(kPortal, kPath, kSettings, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QDBusMessage)));

    QDBusMessage readAll =
        QDBusMessage::createMethodCall(kPortal, kPath, kSettings, QStringLiteral("ReadAll"));
    readAll << kNamespaces;
    // As a child of this object the watcher goes with it, so no reply is handled after
    // destruction.
    auto *watcher =
        new QDBusPendingCallWatcher(bus.asyncCall(readAll, m_options.portalTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, bus](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                const QDBusMessage reply = w->reply();
                if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                    QVariantMap values;
                    // The reply maps each namespace to a map of its keys. Key color-scheme in
                    // org.freedesktop.appearance is stored as
                    // "org.freedesktop.appearance/color-scheme", the form the other two ways in
                    // also use.
                    const QDBusArgument all = reply.arguments().constFirst().value<QDBusArgument>();
                    all.beginMap();
                    while (!all.atEnd()) {
                        QString ns;
                        QVariantMap inner;
                        all.beginMapEntry();
                        all >> ns >> inner;
                        all.endMapEntry();
                        for (auto it = inner.cbegin(); it != inner.cend(); ++it)
                            values.insert(ns + QLatin1Char('/') + it.key(), plain(it.value()));
                    }
                    all.endMap();
                    // Applied in one go, so a full answer leads to one recompute rather than one
                    // for each key.
                    applyPortal(values);
                    return;
                }
                // Only this error leads to the single reads below, as it tells of a service that
                // answers but lacks ReadAll.
                if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
                    return; // no portal, or it did not answer in time: the files decide
                // An older portal: each key by Read, whose answer is a variant in a variant.
                for (const auto &[ns, key] : kKeys) {
                    QDBusMessage read = QDBusMessage::createMethodCall(kPortal, kPath, kSettings,
                                                                       QStringLiteral("Read"));
                    read << QString::fromLatin1(ns) << QString::fromLatin1(key);
                    // Each answer is applied as it arrives, and a key that fails or times out
                    // leaves the others unaffected.
                    auto *one = new QDBusPendingCallWatcher(
                        QDBusConnection(bus).asyncCall(read, m_options.portalTimeoutMs), this);
                    const QString name =
                        QString::fromLatin1(ns) + QLatin1Char('/') + QLatin1String(key);
                    connect(one, &QDBusPendingCallWatcher::finished, this,
                            [this, name](QDBusPendingCallWatcher *w) {
                                w->deleteLater();
                                const QDBusMessage answer = w->reply();
                                if (answer.type() == QDBusMessage::ReplyMessage &&
                                    !answer.arguments().isEmpty())
                                    applyPortal({{name, plain(answer.arguments().constFirst())}});
                            });
                }
            });
}

void DesktopAppearance::onSettingChanged(const QDBusMessage &message)
{
    const QVariantList args = message.arguments(); // namespace, key, value
    if (args.size() < 3) return;
    const QString ns = args.at(0).toString();
    // The signal is sent for every namespace the portal knows; those not asked for at the start
    // are dropped, so they never enter m_portalValues.
    if (!kNamespaces.contains(ns)) return;
    applyPortal({{ns + QLatin1Char('/') + args.at(1).toString(), plain(args.at(2))}});
}

} // namespace platform
