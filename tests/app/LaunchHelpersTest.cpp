/*
 * Runs the login item, accessibility and regular mode helpers against fakes and checks which
 * platform calls they make. The fixture installs the fakes as the platform services before each
 * test and takes them out afterwards; a test changes the installed set through
 * platform::services() to add a service or remove one. Regular mode keeps its policy, menu and
 * factory outside the fixture, so the teardown has to put them back by hand.
 */
#include "app/Accessibility.h"
#include "app/LoginItem.h"
#include "app/RegularMode.h"

#include "fakes/FakeLoginItems.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/ScopedServices.h"
#include "platform/Accessibility.h"
#include "platform/Services.h"

#include <QMenuBar>
#include <QWindow>

#include <gtest/gtest.h>

#include <optional>

namespace {

using Status = platform::LoginItems::Status;

class LaunchHelpersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Accessibility is not set here, and the first step of the trust test depends on that.
        platform::Services set;
        set.workspace = &workspace;
        set.loginItems = &loginItems;
        m_installed.emplace(set);
    }
    void TearDown() override
    {
        m_installed.reset();
        // The factory of the regular mode test captures a local counter by reference, so it must
        // not stay installed once that test has returned.
        RegularMode::setMainMenuFactory(nullptr);
        // That test also ends in regular mode. Leaving here keeps its policy and menu from
        // reaching the next test.
        RegularMode::leave(nullptr);
    }
    fakes::FakeWorkspace workspace;
    fakes::FakeLoginItems loginItems;

private:
    std::optional<fakes::ScopedServices> m_installed;
};

TEST_F(LaunchHelpersTest, LoginItemCallsThePlatformOnlyWhenTheStatusDiffers)
{
    struct Row
    {
        Status status;
        bool on;
        // The exact calls expected, in order. An item that waits for approval is registered again
        // when turned on, but needs no call when turned off.
        std::vector<QString> calls;
    };
    const Row rows[] = {
        {Status::enabled, true, {}},
        {Status::notRegistered, true, {"register"}},
        {Status::requiresApproval, true, {"register"}},
        {Status::notRegistered, false, {}},
        {Status::requiresApproval, false, {}},
        {Status::notFound, false, {}},
        {Status::enabled, false, {"unregister"}},
    };
    for (const Row &row : rows) {
        loginItems.current = row.status;
        // The fake adds to one list, so without this a row would also see the calls of the rows
        // before it.
        loginItems.calls.clear();
        EXPECT_EQ(LoginItem::set(row.on), std::nullopt);
        EXPECT_EQ(loginItems.calls, row.calls) << int(row.status) << row.on;
    }
    // The status must differ from the wanted one, or set(true) would return before it reaches the
    // failing call.
    loginItems.current = Status::notRegistered;
    loginItems.failWith = QStringLiteral("Operation not permitted");
    EXPECT_EQ(LoginItem::set(true), QStringLiteral("Operation not permitted"))
        << "the error reaches the caller";
    // With no service at all, turning the item on has to report an error rather than pass for a
    // success.
    platform::services().loginItems = nullptr;
    EXPECT_TRUE(LoginItem::set(true).has_value());
}

class FakeAccessibility final : public platform::Accessibility
{
public:
    class Element final : public platform::AXElement
    {
    public:
        explicit Element(QStringList &reads, std::vector<double> *timeouts = nullptr)
            : m_reads(reads), m_timeouts(timeouts)
        {
        }
        void setMessagingTimeout(double seconds) override
        {
            // A bound set after the first read is not recorded, so finding 0.25 in the list proves
            // both the value and the order.
            if (m_timeouts && m_reads.isEmpty()) m_timeouts->push_back(seconds);
        }
        platform::AXValue attribute(const QString &name) const override
        {
            // The name is recorded and an empty value returned, so the caller finds no focused
            // application to ask further.
            m_reads.append(name);
            return {};
        }
        bool setAttribute(const QString &, const QString &) override { return false; }
        bool performAction(const QString &) override { return false; }
        bool isEqual(const AXElement &other) const override { return &other == this; }

    private:
        QStringList &m_reads;
        std::vector<double> *m_timeouts;
    };
    bool trusted = false;
    bool requestTurnsItOn = false; // as the accessibility bus does here
    int requests = 0;
    QStringList reads;
    bool isTrusted() override { return trusted; }
    void requestTrust() override
    {
        ++requests;
        // Trust once given stays, whatever the flag says.
        trusted = trusted || requestTurnsItOn;
    }
    std::vector<double> timeouts; // set on the system-wide element, before its reads
    platform::AXElementRef systemWide() override
    {
        // The element writes into this object's lists through a reference and a pointer, so the
        // fake must outlive it.
        return std::make_shared<Element>(reads, &timeouts);
    }
    platform::AXElementRef application(qint32) override { return std::make_shared<Element>(reads); }
};

TEST_F(LaunchHelpersTest, RequestTrustOpensThePrivacySettingsOnlyWhenStillNotTrusted)
{
    Accessibility::requestTrust();
    EXPECT_TRUE(workspace.openedURLs.empty()) << "no accessibility service installed";

    FakeAccessibility ax;
    ax.trusted = true;
    platform::services().accessibility = &ax;
    Accessibility::requestTrust();
    EXPECT_TRUE(workspace.openedURLs.empty());
    EXPECT_EQ(ax.requests, 0);

    // Still untrusted after the request, so one read, one request and one opened page are
    // expected.
    ax.trusted = false;
    Accessibility::requestTrust();
    EXPECT_EQ(ax.reads, QStringList{"AXFocusedApplication"});
    EXPECT_EQ(ax.timeouts, std::vector<double>{0.25})
        << "one short bound for the whole read, set first";
    EXPECT_EQ(ax.requests, 1);
    ASSERT_EQ(workspace.openedURLs.size(), 1u);
    EXPECT_EQ(workspace.openedURLs[0].toString(),
              "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");

    // A request that turns accessibility on needs no settings page.
    ax.requestTurnsItOn = true;
    // The count of opened pages stays at 1 because trust has to be checked again after the
    // request, not just before it.
    Accessibility::requestTrust();
    EXPECT_EQ(ax.requests, 2);
    EXPECT_TRUE(ax.trusted);
    EXPECT_EQ(workspace.openedURLs.size(), 1u);
}

TEST_F(LaunchHelpersTest, RegularModeStaysWhileAnotherMainWindowIsVisible)
{
    int menusBuilt = 0;
    RegularMode::setMainMenuFactory([&] {
        ++menusBuilt;
        return std::make_unique<QMenuBar>();
    });
    QWindow settings, welcome, panel;
    // A tool window that refuses focus stays visible throughout, to show that it does not hold the
    // app in regular mode.
    panel.setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    settings.show();
    welcome.show();
    panel.show();

    RegularMode::enter();
    RegularMode::enter();
    EXPECT_EQ(RegularMode::policy(), RegularMode::ActivationPolicy::regular);
    EXPECT_EQ(menusBuilt, 1) << "entering again keeps the menu";

    // The window passed in is the one going away. It is still visible at this point, so leave()
    // has to discount it itself.
    RegularMode::leave(&welcome); // the settings window is still open
    EXPECT_EQ(RegularMode::policy(), RegularMode::ActivationPolicy::regular);
    EXPECT_NE(RegularMode::mainMenu(), nullptr);

    welcome.hide();
    // Settings is visible too but is the one leaving, and welcome is hidden, so no main window
    // remains and the menu goes.
    RegularMode::leave(&settings); // only the panel is left, and it cannot be a main window
    EXPECT_EQ(RegularMode::policy(), RegularMode::ActivationPolicy::accessory);
    EXPECT_EQ(RegularMode::mainMenu(), nullptr);

    RegularMode::enter();
    EXPECT_EQ(menusBuilt, 2) << "the menu is built again after each leave";
}

} // namespace
