#include "platform/linux/CanberraSound.h"

#include "platform/Dispatch.h"
#include "platform/Services.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>

#include <canberra.h>

#include <cmath>
#include <mutex>

namespace platform {

namespace {

// The product's sound names and the freedesktop.org sound-naming events closest to them.
struct Named
{
    const char *product;
    const char *event;
};
constexpr Named kSounds[] = {
    {"Pop", "complete"}, // a short, light sound for a finished action
};

QString currentSoundTheme()
{
    // The GTK settings files are where X11 desktops without a settings daemon keep the theme;
    // the newest toolkit's file wins.
    for (const char *dir : {"gtk-4.0", "gtk-3.0"}) {
        const QString file =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
            QLatin1Char('/') + QLatin1String(dir) + QStringLiteral("/settings.ini");
        if (auto theme = gtkSoundTheme(file)) return *theme;
    }
    return QStringLiteral("freedesktop");
}

} // namespace

QString freedesktopSoundName(const QString &name)
{
    for (const Named &n : kSounds)
        if (name == QLatin1String(n.product)) return QString::fromLatin1(n.event);
    return name.toLower();
}

std::optional<QString> canberraVolume(double volume)
{
    if (!(volume > 0)) return std::nullopt;
    const double decibels = 20 * std::log10(std::min(volume, 1.0));
    return QString::number(decibels, 'f', 2);
}

std::optional<QString> gtkSoundTheme(const QString &settingsIni)
{
    QSettings ini(settingsIni, QSettings::IniFormat);
    const QString theme =
        ini.value(QStringLiteral("Settings/gtk-sound-theme-name")).toString().trimmed();
    if (theme.isEmpty()) return std::nullopt;
    return theme;
}

struct CanberraSound::Impl
{
    std::mutex lock; // the context is opened and used on the sound queue, destroyed by the owner
    ca_context *context = nullptr;
    bool failed = false;
    std::shared_ptr<Queue> queue;

    ~Impl()
    {
        std::lock_guard guard(lock);
        if (context) ca_context_destroy(context);
    }

    void play(const QByteArray &event, const QByteArray &volume, const QByteArray &theme)
    {
        std::lock_guard guard(lock);
        if (failed) return;
        if (!context) {
            if (ca_context_create(&context) != CA_SUCCESS) {
                context = nullptr;
                failed = true;
                return;
            }
            const QByteArray app = QCoreApplication::applicationName().toUtf8();
            ca_context_change_props(context, CA_PROP_APPLICATION_NAME,
                                    app.isEmpty() ? "Kestrin" : app.constData(),
                                    CA_PROP_APPLICATION_ID, "app.kestrin.Kestrin", nullptr);
        }
        // Any error (no device, no server, no such sound in the theme) goes unheard.
        (void)ca_context_play(context, 0, CA_PROP_EVENT_ID, event.constData(),
                              CA_PROP_CANBERRA_VOLUME, volume.constData(),
                              CA_PROP_CANBERRA_XDG_THEME_NAME, theme.constData(),
                              CA_PROP_CANBERRA_CACHE_CONTROL, "volatile", nullptr);
    }
};

CanberraSound::CanberraSound() : d(std::make_shared<Impl>()) {}

CanberraSound::~CanberraSound() = default;

void CanberraSound::play(const QString &name, double volume)
{
    const std::optional<QString> decibels = canberraVolume(volume);
    if (!decibels) return;
    const QByteArray event = freedesktopSoundName(name).toUtf8();
    const QByteArray level = decibels->toUtf8();
    const QByteArray theme = currentSoundTheme().toUtf8();
    Dispatch *dispatch = services().dispatch;
    if (!dispatch) {
        d->play(event, level, theme);
        return;
    }
    // Opening the sound device can take a while: never on the main thread.
    if (!d->queue) d->queue = dispatch->makeSerial(QStringLiteral("kestrin.sound"), QoS::utility);
    std::weak_ptr<Impl> weak = d;
    d->queue->async([weak, event, level, theme] {
        if (auto impl = weak.lock()) impl->play(event, level, theme);
    });
}

} // namespace platform
