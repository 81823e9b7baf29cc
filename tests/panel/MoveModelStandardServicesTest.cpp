// The move model's services as the application wires them: the notice's icon of the running
// application with the name, the sound after a move and the bubble.

#include "panel/MoveModelServices.h"

#include "fakes/FakeDefaults.h"
#include "fakes/FakeWindowSystem.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/ScopedServices.h"
#include "fakes/VirtualTime.h"
#include "mover/MoveBubbleController.h"
#include "platform/Sound.h"

#include <QPixmap>

#include <gtest/gtest.h>

namespace {

// Stands in for the platform's sound and counts the plays, whatever the sound's name or volume.
// Haptic feedback is ignored.
class CountingSound final : public platform::Sound
{
public:
    int plays = 0;
    void play(const QString &, double) override { ++plays; }
    void haptic(platform::HapticPattern) override {}
};

class StandardServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        installed.emplace([this](platform::Services &s) {
            // One virtual time serves as both queue and clock, so delays and the current time
            // advance together.
            s.dispatch = &vt;
            s.clock = &vt;
            s.defaults = &defaults;
            s.windowSystem = &ws;
            s.workspace = &workspace;
            s.sound = &sound;
        });
    }
    void TearDown() override
    {
        // The bubble controller is shared and outlives the test, so its bubble is dismissed while
        // the fakes are still installed.
        MoveBubbleController::shared().dismiss();
        installed.reset();
    }

    fakes::VirtualTime vt;
    fakes::FakeDefaults defaults;
    fakes::FakeWindowSystem ws;
    fakes::FakeWorkspace workspace;
    CountingSound sound;
    // An optional, so that installing happens in SetUp and undoing it in TearDown. Declared last,
    // it would also be destroyed before the fakes it points to.
    std::optional<fakes::ScopedServices> installed;
};

TEST_F(StandardServicesTest, TheNoticeIconIsTheFirstRunningApplicationWithTheName)
{
    QPixmap red(16, 16), blue(16, 16);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    // Two applications share the name and differ only in the colour of their icon, which shows
    // which one was chosen: red is the first in the list.
    workspace.running = {
        {11, QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor")},
        {12, QStringLiteral("other.editor"), QStringLiteral("Text Editor")},
        {13, QStringLiteral("pcmanfm"), QStringLiteral("File Manager PCManFM")}};
    workspace.icons[QStringLiteral("org.gnome.TextEditor")] = QIcon(red);
    workspace.icons[QStringLiteral("other.editor")] = QIcon(blue);
    const MoveModelServices s = MoveModelServices::standard();
    const QIcon icon = s.appIcon(QStringLiteral("Text Editor"));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
    EXPECT_TRUE(s.appIcon(QStringLiteral("Nothing Of That Name")).isNull());
    // An empty name gives no icon, not the first application's.
    EXPECT_TRUE(s.appIcon(QString()).isNull());
}

TEST_F(StandardServicesTest, TheSoundAndTheBubbleAreTheRealOnes)
{
    const MoveModelServices s = MoveModelServices::standard();
    s.playSuccess();
    EXPECT_EQ(sound.plays, 1);
    // The text takes the file name from the last part of the URL, "Report.pdf", and the folder
    // name from the third argument.
    s.showBubble({QUrl::fromLocalFile(QStringLiteral("/home/u/Invoices/Report.pdf"))}, 1,
                 QStringLiteral("Invoices"));
    EXPECT_EQ(MoveBubbleController::shared().text(),
              QStringLiteral("Moved “Report.pdf” to Invoices"));
}

} // namespace
