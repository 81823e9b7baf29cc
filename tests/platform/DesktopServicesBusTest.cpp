// The Settings portal and thumbnailer clients against stand-ins on a private bus.

#include "platform/linux/DesktopAppearance.h"
#include "platform/linux/FreedesktopFileImages.h"
#include "platform/linux/ThumbnailCache.h"
#include "platform/linux/Thumbnailer1Client.h"
#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <future>

namespace {

using NamespaceMap = QMap<QString, QVariantMap>;

// Answers whatever `handle` answers for each call to its path.
class StandIn final : public QDBusVirtualObject
{
public:
    // Returns true once it has replied; on false Qt answers the caller with a D-Bus error. Set it
    // before registering the object, since handleMessage calls it unconditionally.
    std::function<bool(const QDBusMessage &, const QDBusConnection &)> handle;
    QStringList members;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Recorded before handle runs, so refused calls count too and a test can assert the full
        // list of calls.
        members << message.member();
        return handle(message, connection);
    }
    QString introspect(const QString &) const override { return {}; }
};

class BusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (bus.address().isEmpty()) GTEST_SKIP() << "no dbus-daemon";
        // Without this registration the nested map could not be marshalled into the ReadAll reply.
        qDBusRegisterMetaType<NamespaceMap>();
        service = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus.address(), QStringLiteral("kestrin-test-service")));
        ASSERT_TRUE(service->isConnected());
    }
    void TearDown() override
    {
        // Our handle goes first, then the named connection. If the name stayed open, connectToBus
        // in the next test would return this old connection instead of one to the new bus.
        service.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("kestrin-test-service"));
    }

    support::PrivateBus bus;
    std::unique_ptr<QDBusConnection> service;
    StandIn standIn;
};

TEST_F(BusTest, TheAppearanceReadsThePortalOnceAndFollowsItsSignal)
{
    const QString path = "/org/freedesktop/portal/desktop";
    standIn.handle = [](const QDBusMessage &message, const QDBusConnection &connection) {
        if (message.member() != "ReadAll") return false;
        NamespaceMap all;
        all["org.freedesktop.appearance"] = {{"color-scheme", 1u}, {"contrast", 1u}};
        all["org.gnome.desktop.interface"] = {{"enable-animations", false},
                                              {"icon-theme", QString("Papirus")}};
        connection.send(message.createReply(QVariant::fromValue(all)));
        return true;
    };
    // The object is registered before the name, so a client that sees the service finds its path
    // answered.
    ASSERT_TRUE(service->registerVirtualObject(path, &standIn));
    ASSERT_TRUE(service->registerService("org.freedesktop.portal.Desktop"));

    QTemporaryDir config;
    platform::DesktopAppearance::Options options;
    // The folder is empty, so the values checked below can come only from the portal.
    options.configHome = config.path();
    options.busAddress = bus.address();
    platform::DesktopAppearance appearance(options);
    EXPECT_FALSE(appearance.current().dark) << "the answer comes later; nothing waits for it";
    int changes = 0;
    appearance.observe([&] { ++changes; });
    ASSERT_TRUE(support::PrivateBus::runUntil([&] { return changes > 0; }));
    // color-scheme 1 reads as dark, contrast 1 as increased, and enable-animations false is
    // inverted into reduceMotion true.
    EXPECT_TRUE(appearance.current().dark);
    EXPECT_TRUE(appearance.current().increaseContrast);
    EXPECT_TRUE(appearance.current().reduceMotion);
    EXPECT_EQ(appearance.iconTheme(), "Papirus");
    EXPECT_EQ(standIn.members, QStringList{"ReadAll"}) << "read once";

    // A change of the accent colour, a (ddd) structure in a variant.
    QDBusArgument rgb;
    rgb.beginStructure();
    rgb << 1.0 << 0.5 << 0.0;
    rgb.endStructure();
    QDBusMessage signal =
        QDBusMessage::createSignal(path, "org.freedesktop.portal.Settings", "SettingChanged");
    // The signal carries a namespace, a key and a value wrapped in a variant, hence the
    // QDBusVariant around the structure.
    signal << QString("org.freedesktop.appearance") << QString("accent-color")
           << QVariant::fromValue(QDBusVariant(QVariant::fromValue(rgb)));
    ASSERT_TRUE(service->send(signal));
    ASSERT_TRUE(support::PrivateBus::runUntil([&] { return changes > 1; }));
    ASSERT_TRUE(appearance.current().accent);
    EXPECT_EQ(*appearance.current().accent, QColor::fromRgbF(1, 0.5f, 0));

    QDBusMessage light =
        QDBusMessage::createSignal(path, "org.freedesktop.portal.Settings", "SettingChanged");
    // color-scheme 2 asks for light, so a later signal has to replace the value first read from
    // ReadAll.
    light << QString("org.freedesktop.appearance") << QString("color-scheme")
          << QVariant::fromValue(QDBusVariant(2u));
    ASSERT_TRUE(service->send(light));
    ASSERT_TRUE(support::PrivateBus::runUntil([&] { return changes > 2; }));
    EXPECT_FALSE(appearance.current().dark);
    service->unregisterService("org.freedesktop.portal.Desktop");
}

TEST_F(BusTest, WithoutAPortalTheFilesDecide)
{
    QTemporaryDir config;
    QDir().mkpath(config.path() + "/gtk-3.0");
    QFile ini(config.path() + "/gtk-3.0/settings.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Settings]\ngtk-theme-name=Adwaita-dark\n");
    ini.close();
    platform::DesktopAppearance::Options options;
    options.configHome = config.path();
    options.busAddress = bus.address();
    // No portal is registered on this bus, so the theme name Adwaita-dark alone must give dark,
    // and must do so right after construction, before any event loop runs.
    platform::DesktopAppearance appearance(options);
    EXPECT_TRUE(appearance.current().dark);
}

TEST_F(BusTest, TheThumbnailerWritesThePreviewThatIsThenRead)
{
    QTemporaryDir root;
    const QString cache = root.path() + "/thumbnails";
    const QString file = root.path() + "/notes.txt";
    {
        // The scope closes the file before its modification time is read for Thumb::MTime.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("hello\n");
    }
    const QString path = "/org/freedesktop/thumbnails/Thumbnailer1";
    QStringList queued;
    standIn.handle = [&](const QDBusMessage &message, const QDBusConnection &connection) {
        if (message.member() == "GetSupported") {
            // The two lists are parallel: the scheme at one index belongs to the MIME type at the
            // same index, here file with text/plain and file with image/x-kestrin.
            connection.send(message.createReply(
                {QStringList{"file", "file"}, QStringList{"text/plain", "image/x-kestrin"}}));
            return true;
        }
        if (message.member() != "Queue") return false;
        const QString uri = message.arguments().at(0).toStringList().value(0);
        queued << message.arguments().at(2).toString();
        // The reply hands out request number 7 before Ready names it, so the client can match the
        // signal to its own request.
        connection.send(message.createReply(QVariant::fromValue(7u)));
        QImage preview(128, 128, QImage::Format_ARGB32);
        preview.fill(QColor(0, 120, 0));
        // A cache entry counts only if both texts match the file, so they come from the requested
        // URI and the file's real modification time.
        preview.setText("Thumb::URI", uri);
        preview.setText("Thumb::MTime",
                        QString::number(QFileInfo(file).lastModified().toSecsSinceEpoch()));
        QDir().mkpath(cache + "/normal");
        preview.save(cache + "/normal/" + platform::ThumbnailCache::fileName(uri), "png");
        // Sent after the PNG is saved, as the client may read the cache as soon as Ready arrives.
        QDBusMessage ready =
            QDBusMessage::createSignal(path, "org.freedesktop.thumbnails.Thumbnailer1", "Ready");
        ready << 7u << QStringList{uri};
        connection.send(ready);
        return true;
    };
    ASSERT_TRUE(service->registerVirtualObject(path, &standIn));
    ASSERT_TRUE(service->registerService("org.freedesktop.thumbnails.Thumbnailer1"));

    platform::FreedesktopFileImages::Options options;
    options.iconDirs = {root.path() + "/icons"};
    options.thumbnailDirectory = cache;
    options.busAddress = bus.address();
    platform::FreedesktopFileImages images(options);
    // The look-up blocks its (worker) thread while this one serves the stand-in.
    auto preview = std::async(std::launch::async, [&] { return images.thumbnail(file, 64); });
    // A zero wait polls the future without blocking. Calling get() straight away would stop this
    // thread from answering the calls the worker is waiting on.
    ASSERT_TRUE(support::PrivateBus::runUntil(
        [&] { return preview.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const QImage image = preview.get();
    ASSERT_FALSE(image.isNull());
    // The 128 pixel preview is scaled down to the 64 asked for; the same 64 made the client queue
    // the "normal" flavour.
    EXPECT_EQ(image.size(), QSize(64, 64));
    EXPECT_EQ(QColor(image.pixel(32, 32)), QColor(0, 120, 0));
    EXPECT_EQ(queued, QStringList{"normal"});

    // A type the thumbnailer does not handle is not queued.
    const QString other = root.path() + "/data.bin";
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The length is given because the first byte is zero, where a plain C string would end.
        f.write(QByteArray("\x00\x01\x02", 3));
    }
    auto none = std::async(std::launch::async, [&] { return images.thumbnail(other, 64); });
    ASSERT_TRUE(support::PrivateBus::runUntil(
        [&] { return none.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(none.get().isNull());
    EXPECT_EQ(queued.size(), 1);
    service->unregisterService("org.freedesktop.thumbnails.Thumbnailer1");
}

TEST_F(BusTest, WithoutAThumbnailerThereIsNoPreviewAndNoLongWait)
{
    platform::Thumbnailer1Client client(bus.address());
    auto answer = std::async(std::launch::async, [&] {
        return client.generate("file:///nowhere.txt", "text/plain", "normal", 2.0);
    });
    ASSERT_TRUE(support::PrivateBus::runUntil(
        [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_FALSE(answer.get());
}

} // namespace
