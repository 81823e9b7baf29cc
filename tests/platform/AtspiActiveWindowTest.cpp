// The front-window tracker against a private accessibility bus, where a window of this process
// sends the activation events: its accessible objects answer on the main thread, as the
// toolkit's accessibility bridge serves them.

#include "platform/linux/AtspiActiveWindow.h"

#include "support/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace {

const QString windowPath = QStringLiteral("/org/a11y/atspi/accessible/7");

// A top-level frame named "Move panel" under an application root named "Kestrin"; it counts the
// requests it gets.
class OwnWindow final : public QDBusVirtualObject
{
public:
    std::atomic<int> asked{0};

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &m, const QDBusConnection &connection) override
    {
        ++asked;
        QVariant value;
        if (m.member() == QLatin1String("GetRole"))
            value = uint(platform::atspi::roleFrame);
        else if (m.member() == QLatin1String("Get"))
            value = QVariant::fromValue(QDBusVariant(
                m.path() == windowPath ? QStringLiteral("Move panel") : QStringLiteral("Kestrin")));
        else
            return false;
        connection.send(m.createReply(value));
        return true;
    }
};

class AtspiActiveWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (bus.address().isEmpty()) GTEST_SKIP() << "no dbus-daemon";
        saved = qgetenv("AT_SPI_BUS_ADDRESS");
        qputenv("AT_SPI_BUS_ADDRESS", bus.address().toUtf8());
        own.emplace(QDBusConnection::connectToBus(bus.address(), QStringLiteral("own-windows")));
        ASSERT_TRUE(own->isConnected());
        ASSERT_TRUE(own->registerVirtualObject(QStringLiteral("/org/a11y/atspi/accessible"),
                                               &window, QDBusConnection::SubPath));
        tracker.emplace();
        tracker->start();
    }
    void TearDown() override
    {
        tracker.reset();
        if (own) {
            own->unregisterObject(QStringLiteral("/org/a11y/atspi/accessible"),
                                  QDBusConnection::UnregisterTree);
            own.reset();
            QDBusConnection::disconnectFromBus(QStringLiteral("own-windows"));
        }
        if (saved.isNull())
            qunsetenv("AT_SPI_BUS_ADDRESS");
        else
            qputenv("AT_SPI_BUS_ADDRESS", saved);
    }

    support::PrivateBus bus;
    QByteArray saved;
    OwnWindow window;
    std::optional<QDBusConnection> own;
    std::optional<platform::atspi::AtspiActiveWindow> tracker;
};

TEST_F(AtspiActiveWindowTest, OurOwnWindowBecomesActiveWithoutTheMainThreadAskingItself)
{
    QDBusMessage active = QDBusMessage::createSignal(
        windowPath, QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"));
    active.setArguments(
        {QStringLiteral("active"), 1, 0, QVariant::fromValue(QDBusVariant(0)), QVariantMap()});
    ASSERT_TRUE(own->send(active));
    const qint32 self = qint32(QCoreApplication::applicationPid());
    ASSERT_TRUE(support::PrivateBus::runUntil([&] {
        const auto w = tracker->current();
        return w && w->pid == self;
    }));
    EXPECT_EQ(tracker->current()->path, windowPath);
    EXPECT_EQ(tracker->current()->bus, own->baseService());

    // A request the main thread made of itself would only arrive after it had given up on it.
    support::PrivateBus::runUntil([] { return false; }, 300);
    EXPECT_EQ(window.asked.load(), 0);

    // From another thread our windows answer as any application's do.
    QString name;
    std::atomic<bool> done{false};
    std::thread other([&] {
        name = tracker->applicationName(own->baseService());
        done = true;
    });
    support::PrivateBus::runUntil([&] { return done.load(); });
    other.join();
    EXPECT_EQ(name, QStringLiteral("Kestrin"));
    EXPECT_EQ(window.asked.load(), 1);
}

} // namespace
