// The one running instance on a private bus: the first claim serves, a later launch hands its
// request over and gets its exit status; files arrive in order; an empty list, a relative path
// and malformed calls are refused; the command line says which request a launch makes.

#include "app/SingleInstance.h"
#include "app/AppDelegate.h"
#include "app/DesktopNotification.h"
#include "app/LaunchRequest.h"
#include "sources/SysServicesProvider.h"

#include "fakes/LogLines.h"
#include "fakes/ScopedServices.h"
#include "fakes/VirtualTime.h"
#include "support/PrivateBus.h"

#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

#include <future>

namespace {

using LaunchRequest::Request;

// Each row holds a full argument list, program name first, and the Request it should give. Fields
// an expectation leaves out keep their defaults, so only the --show-panel row without "--" spells
// out the third one.
TEST(LaunchRequestTest, PathsAreTheArgumentsThatAreNoOptions)
{
    // The working directory is passed in, so the results don't depend on where the tests run. It
    // is simply put in front of a relative name: "rel/x" becomes "/home/ada/Downloads/rel/x", and
    // "../up/./x" keeps its dots.
    const QString cwd = QStringLiteral("/home/ada/Downloads");
    struct Case
    {
        QStringList arguments;
        Request expected;
    };
    // The flag and the list are separate on purpose: "--" alone gives {true, {}}, a request for
    // files that names none, while a plain start gives {false, {}}. "-platform" swallows the
    // argument after it, but "-platform=xcb" does not, so "/f" is still a file in both rows. Of
    // two "--" the first ends the options and the second is a file name.
    const Case cases[] = {
        {{"kestrin"}, {false, {}}},
        {{"kestrin", "--verbose", "-platform", "xcb"}, {false, {}}},
        {{"kestrin", "/a/b c.txt", "rel/x", "/z"},
         {true, {"/a/b c.txt", "/home/ada/Downloads/rel/x", "/z"}}},
        // What a file manager's action runs: every name after "--" is a file, dashes and all.
        {{"kestrin", "--", "-rf", "--help", "/tmp/it's \"q\"\nnl"},
         {true, {"/home/ada/Downloads/-rf", "/home/ada/Downloads/--help", "/tmp/it's \"q\"\nnl"}}},
        {{"kestrin", "--"}, {true, {}}},                               // the action with no files
        {{"kestrin", "-platform", "offscreen", "/f"}, {true, {"/f"}}}, // the option's value
        {{"kestrin", "-platform=xcb", "/f"}, {true, {"/f"}}},
        {{"kestrin", "/f", "--", "--"}, {true, {"/f", "/home/ada/Downloads/--"}}},
        {{"kestrin", ""}, {true, {}}},
        {{"kestrin", "../up/./x"}, {true, {"/home/ada/Downloads/../up/./x"}}}, // kept as given
        // What a desktop shortcut runs where no key can be grabbed; after "--" it is a file.
        {{"kestrin", "--show-panel"}, {false, {}, true}},
        {{"kestrin", "--", "--show-panel"}, {true, {"/home/ada/Downloads/--show-panel"}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LaunchRequest::parse(c.arguments, cwd), c.expected)
            << c.arguments.join(' ').toStdString();
}

// Records the Notify calls made to it.
class Notifications final : public QDBusVirtualObject
{
public:
    QList<QVariantList> calls;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Returning false tells QtDBus that the message was not handled here, so other members are
        // not recorded as notifications.
        if (message.member() != "Notify") return false;
        calls << message.arguments();
        // The call is stored before the reply is built, so the count sent back as the
        // notification's id is 1 for the first call, not 0. The id has to be a quint32 to match
        // the type Notify returns.
        connection.send(message.createReply(QVariant::fromValue(quint32(calls.size()))));
        return true;
    }
    QString introspect(const QString &) const override { return {}; }
};

// Both ends live in one process: the instance serves on the first connection and the later launch
// calls from the second. Each connection has its own unique name on the bus, so they compete for
// the service name as two processes would.
class SingleInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The skip returns from SetUp before any connection is made. TearDown still runs
        // afterwards, where disconnecting a name that was never connected does nothing.
        if (bus.address().isEmpty()) GTEST_SKIP() << "no dbus-daemon";
        first = connect("kestrin-test-first");
        second = connect("kestrin-test-second");
        ASSERT_TRUE(first->isConnected());
        ASSERT_TRUE(second->isConnected());
    }
    void TearDown() override
    {
        // Qt keeps named connections in a process-wide table and returns the existing one when the
        // name is used again. Since each test has a bus of its own, a name left behind would tie
        // the next test to the old bus.
        for (const char *name : {"kestrin-test-first", "kestrin-test-second"})
            QDBusConnection::disconnectFromBus(name);
    }
    std::unique_ptr<QDBusConnection> connect(const char *name)
    {
        return std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus.address(), QString::fromLatin1(name)));
    }
    // A later launch, on a thread of its own so that this one can serve the call.
    SingleInstance::Answer handOver(const Request &request)
    {
        // The async policy is needed: a deferred task would report deferred, never ready, and the
        // wait below could not succeed. The request is captured by copy, so the thread doesn't
        // depend on the caller's reference.
        auto answer = std::async(std::launch::async, [this, request] {
            return SingleInstance::handOver(*second, request);
        });
        // A wait of zero seconds only polls the future, which leaves this thread free to serve the
        // call between polls. Blocking in get() straight away would leave the call without anyone
        // to answer it.
        EXPECT_TRUE(support::PrivateBus::runUntil(
            [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return answer.get();
    }
    // Builds the message by hand, so that arguments handOver would not send can reach the server.
    // An error comes back as an ordinary reply message, which the caller inspects.
    QDBusMessage rawCall(const QString &member, const QVariantList &arguments)
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(SingleInstance::serviceName, SingleInstance::objectPath,
                                           SingleInstance::interfaceName, member);
        call.setArguments(arguments);
        auto reply = std::async(std::launch::async, [this, call] { return second->call(call); });
        support::PrivateBus::runUntil(
            [&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        return reply.get();
    }

    // Declared before the connections, so it is destroyed after them.
    support::PrivateBus bus;
    std::unique_ptr<QDBusConnection> first, second;
};

TEST_F(SingleInstanceTest, TheFirstServesALaterLaunchHandsOverAndGetsZero)
{
    int settings = 0;
    std::vector<QStringList> moves;
    // The handlers are given by position: the Settings window, the files, then the panel, which is
    // left out here. The files handler answers nullopt for success, which the caller sees as exit
    // code 0.
    SingleInstance::Server server({[&] { ++settings; },
                                   [&](const QStringList &paths) -> std::optional<QString> {
                                       moves.push_back(paths);
                                       return std::nullopt;
                                   }});
    ASSERT_EQ(server.claim(*first), SingleInstance::Server::Claim::owned);

    // This claim is expected to fail, so the server needs no handlers.
    SingleInstance::Server later({});
    EXPECT_EQ(later.claim(*second), SingleInstance::Server::Claim::taken)
        << "the name stays with the first";

    fakes::LogLines log;
    const SingleInstance::Answer plain = handOver({false, {}});
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_EQ(settings, 1);
    EXPECT_TRUE(moves.empty());
    EXPECT_TRUE(log.lines("instance:")
                    .contains("instance: a second launch asks for the Settings "
                              "window"));

    // The names are out of alphabetical order, so sorting would show, and they include a space, a
    // leading dash and a line break. None has to exist, because the handler only records them.
    const QStringList files = {"/tmp/b.txt", "/tmp/a b.txt", "/tmp/-rf", "/tmp/line\nbreak",
                               "/tmp/missing"};
    EXPECT_EQ(handOver({true, files}).exitCode, 0);
    // Comparing the whole vector also proves that the five paths came in one call, not in five.
    EXPECT_EQ(moves, std::vector<QStringList>{files}) << "every file, in order, intact";
    EXPECT_EQ(settings, 1);
}

TEST_F(SingleInstanceTest, APanelRequestReachesTheInstanceWithItsToken)
{
    int settings = 0;
    QStringList tokens;
    SingleInstance::Server server(
        {[&] { ++settings; }, {}, [&](const QString &token) { tokens << token; }});
    ASSERT_EQ(server.claim(*first), SingleInstance::Server::Claim::owned);
    // No files, the panel flag set, and a token that must arrive unchanged.
    Request panel{false, {}, true, QStringLiteral("kwin-42_token")};
    EXPECT_EQ(handOver(panel).exitCode, 0);
    // Without a token the handler must still be called, with an empty string, hence two entries in
    // the list below.
    panel.activationToken.clear();
    EXPECT_EQ(handOver(panel).exitCode, 0);
    EXPECT_EQ(tokens, (QStringList{"kwin-42_token", ""}));
    EXPECT_EQ(settings, 0) << "a panel request is no request for the Settings window";
}

TEST_F(SingleInstanceTest, RefusalsComeBackAsErrorsAndTheInstanceGoesOn)
{
    std::vector<QStringList> moves;
    SingleInstance::Server server({[] {},
                                   [&](const QStringList &paths) -> std::optional<QString> {
                                       // Recorded before the check for an empty list, so that the
                                       // refused request also counts as one that reached the
                                       // handler.
                                       moves.push_back(paths);
                                       if (paths.isEmpty())
                                           return SysServicesProvider::noFilesMessage;
                                       return std::nullopt;
                                   }});
    ASSERT_EQ(server.claim(*first), SingleInstance::Server::Claim::owned);

    // The text the handler returns comes back as the error of the answer, with exit code 1.
    const SingleInstance::Answer empty = handOver({true, {}});
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_EQ(empty.error, "No files were provided.");

    struct Case
    {
        const char *what;
        QString member;
        QVariantList arguments;
        QString errorName;
    };
    // The error name depends on what is wrong. A single list of strings with a bad path in it is
    // InvalidArgs; a wrong number or type of arguments, or a member that doesn't exist, is
    // UnknownMethod.
    const Case cases[] = {
        {"a relative path",
         "MoveFiles",
         {QStringList{"/tmp/a", "b"}},
         "org.freedesktop.DBus.Error.InvalidArgs"},
        {"an empty path", "MoveFiles", {QStringList{""}}, "org.freedesktop.DBus.Error.InvalidArgs"},
        {"a number for the list", "MoveFiles", {42}, "org.freedesktop.DBus.Error.UnknownMethod"},
        {"two lists",
         "MoveFiles",
         {QStringList{"/a"}, QStringList{"/b"}},
         "org.freedesktop.DBus.Error.UnknownMethod"},
        {"no arguments", "MoveFiles", {}, "org.freedesktop.DBus.Error.UnknownMethod"},
        {"arguments for ShowSettings",
         "ShowSettings",
         {QString("x")},
         "org.freedesktop.DBus.Error.UnknownMethod"},
        {"an unknown method", "Quit", {}, "org.freedesktop.DBus.Error.UnknownMethod"},
    };
    for (const Case &c : cases) {
        const QDBusMessage reply = rawCall(c.member, c.arguments);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << c.what;
        EXPECT_EQ(reply.errorName(), c.errorName) << c.what;
    }
    // One empty entry, from the hand-over at the top: none of the malformed calls reached the
    // handler, not even with part of its paths.
    EXPECT_EQ(moves, std::vector<QStringList>{QStringList{}}) << "only the empty list got through";
    EXPECT_EQ(handOver({true, {"/tmp/after"}}).exitCode, 0) << "the instance still serves";
}

TEST_F(SingleInstanceTest, AHandOverWithoutAnInstanceFailsAndStartsNothing)
{
    // No server has claimed the name, so the call has nobody to reach. It has to end with exit
    // code 1 and some error text; the wording is left open.
    const SingleInstance::Answer answer = handOver({false, {}});
    EXPECT_EQ(answer.exitCode, 1);
    EXPECT_FALSE(answer.error.isEmpty());
}

TEST_F(SingleInstanceTest, TheNotificationCarriesTheMessage)
{
    Notifications server;
    // The object is registered before the service name, so that the name is not on the bus before
    // something can answer for it.
    ASSERT_TRUE(first->registerVirtualObject("/org/freedesktop/Notifications", &server));
    ASSERT_TRUE(first->registerService("org.freedesktop.Notifications"));
    DesktopNotification::show(*second, "No files were provided.");
    ASSERT_TRUE(support::PrivateBus::runUntil([&] { return !server.calls.isEmpty(); }));
    const QVariantList args = server.calls.front();
    // Notify takes eight arguments; index 3 is the summary and index 4 the body.
    ASSERT_EQ(args.size(), 8);
    EXPECT_EQ(args.at(0).toString(), "Kestrin");
    EXPECT_EQ(args.at(3).toString(), "Kestrin");
    EXPECT_EQ(args.at(4).toString(), "No files were provided.");
}

// The delegate's side: the provider gets the files as handed over; none is a failure that is
// logged and shown.
TEST(ServiceRequestTest, FilesGoToThePanelInOrderAndNoneIsShownAndLogged)
{
    // Serves as both dispatcher and clock, so work the delegate posts waits until drain() and the
    // test can look at the state before and after it.
    fakes::VirtualTime vt;
    fakes::ScopedServices services([&](platform::Services &s) {
        s.dispatch = &vt;
        s.clock = &vt;
    });
    std::vector<QList<QUrl>> shown;
    QStringList notices;
    AppDelegate delegate;
    // The callback stands where the panel would open and only records the files it is given.
    delegate.servicesProvider = std::make_shared<SysServicesProvider>(
        [&](const QList<QUrl> &files) { shown.push_back(files); });
    delegate.notify = [&](const QString &text) { notices << text; };

    fakes::LogLines log;
    EXPECT_EQ(delegate.serviceRequest({"/home/ada/b.txt", "/home/ada/a #1?.txt", "/gone"}),
              std::nullopt);
    EXPECT_TRUE(shown.empty()) << "the caller is answered before the panel opens";
    vt.drain();
    ASSERT_EQ(shown.size(), 1u);
    // In a URL "#" would start the fragment and "?" the query. fromLocalFile escapes both, so the
    // path survives the way back through toLocalFile.
    EXPECT_EQ(shown.front(), (QList<QUrl>{QUrl::fromLocalFile("/home/ada/b.txt"),
                                          QUrl::fromLocalFile("/home/ada/a #1?.txt"),
                                          QUrl::fromLocalFile("/gone")}));
    EXPECT_EQ(shown.front().at(1).toLocalFile(), "/home/ada/a #1?.txt");

    EXPECT_EQ(delegate.serviceRequest({}), "No files were provided.");
    vt.drain();
    // Still the one entry from the first request, even after the drain.
    EXPECT_EQ(shown.size(), 1u) << "nothing opens";
    EXPECT_EQ(notices, QStringList{"No files were provided."});
    // The log spans both requests: the first leaves one line, the empty one leaves its list and
    // then the message.
    EXPECT_EQ(log.lines("service:"),
              QStringList({R"(service: ["/home/ada/b.txt", "/home/ada/a #1?.txt", "/gone"])",
                           "service: []", "service: No files were provided."}));
}

} // namespace
