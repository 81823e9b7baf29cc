/*
 * Checks that a live BrandPalette follows three sources of change: the stored highlight style, the
 * desktop's appearance and the application's QPalette. The fixture installs fakes for the
 * services, so a settings write or an appearance change only queues work, and each test calls
 * time.drain() before it expects the new colours. Changes counts the signals, which shows both
 * that a real change is announced and that an update resolving to the same colours stays silent.
 * The QPalette path is the exception: its effect is expected with no drain.
 */
#include "panel/BrandPalette.h"

#include "fakes/FakeAppearance.h"
#include "fakes/FakeDefaults.h"
#include "fakes/ScopedServices.h"
#include "fakes/VirtualTime.h"
#include "platform/NotificationCenter.h"
#include "settings/AppSettings.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

class BrandPaletteTest : public ::testing::Test
{
protected:
    BrandPaletteTest()
        : installed([this](platform::Services &set) {
              set.dispatch = &time;
              set.clock = &time;
              set.defaults = &store;
              set.notifications = &centre;
              set.appearance = &appearance;
          })
    {
    }

    // Members are built in this order and destroyed in reverse. The installed services hold
    // pointers to the fakes above, so installed must stay last: it is set up once they exist and
    // goes away before they do.
    fakes::VirtualTime time;
    fakes::FakeDefaults store;
    platform::NotificationCenter centre;
    fakes::FakeAppearance appearance;
    fakes::ScopedServices installed;
};

platform::AppearanceState appearanceOf(bool dark, bool increaseContrast, bool reduceMotion,
                                       std::optional<QColor> accent = std::nullopt)
{
    platform::AppearanceState state;
    state.dark = dark;
    state.increaseContrast = increaseContrast;
    state.reduceMotion = reduceMotion;
    state.accent = accent;
    return state;
}

// Counts the palette's change signals.
struct Changes
{
    // The lambda captures this, so the counter must stay where it was built while the palette can
    // still signal. The tests declare it straight after the palette.
    explicit Changes(BrandPalette &palette)
    {
        QObject::connect(&palette, &BrandPalette::changed, [this] { ++n; });
    }
    int count() const { return n; }
    int n = 0;
};

TEST_F(BrandPaletteTest, SwitchingTheStoredStyleRecolours)
{
    BrandPalette palette;
    Changes changed(palette);
    EXPECT_FALSE(palette.systemStyle());
    EXPECT_EQ(palette.text(), Brand::slate);
    EXPECT_EQ(palette.caret(), Brand::slate);
    EXPECT_EQ(palette.selectionBackground().rgb(), Brand::bronze.rgb());

    AppSettings::shared().setHighlightStyle(Brand::Style::system);
    EXPECT_EQ(changed.count(), 0) << "the notification is handled on the main queue";
    time.drain();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(palette.systemStyle());
    // The expected colours are computed from the running application's palette, so the test holds
    // under whatever theme the platform supplies.
    const QPalette app = QGuiApplication::palette();
    const Brand::SystemColours system = Brand::systemColours(app, std::nullopt, false);
    EXPECT_EQ(palette.text(), system.label);
    EXPECT_EQ(palette.caret(), palette.text());
    EXPECT_EQ(palette.selectionBackground(), app.color(QPalette::Active, QPalette::Highlight));

    // A write of some other setting resolves to the same colours: no signal.
    AppSettings::shared().setPlayMoveSound(false);
    time.drain();
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(BrandPaletteTest, TheDesktopsAppearanceRecolours)
{
    BrandPalette palette;
    Changes changed(palette);
    EXPECT_EQ(appearance.observerCount(), 1);

    appearance.set(appearanceOf(true, false, true));
    time.drain();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(palette.dark());
    EXPECT_TRUE(palette.reduceMotion());
    EXPECT_EQ(palette.text(), Brand::paper);
    EXPECT_EQ(palette.selectionFill(), Brand::cream);
    EXPECT_EQ(palette.border(), Brand::borderColour(true));

    // Two fields change in one state, dark off and contrast on, yet the count rises by one only:
    // one state gives one signal.
    appearance.set(appearanceOf(false, true, true));
    time.drain();
    EXPECT_EQ(changed.count(), 2);
    // In the light look, raised contrast gives the muted text alpha 0.8. The tolerance leaves room
    // for rounding to 8 bits, which moves a value by at most about 0.002.
    EXPECT_NEAR(palette.muted().alphaF(), 0.8, 0.003);

    appearance.set(appearance.state); // repeated: nothing to redraw
    time.drain();
    EXPECT_EQ(changed.count(), 2);

    // The desktop's accent colours the system style only.
    appearance.set(appearanceOf(false, true, true, QColor(200, 40, 90)));
    time.drain();
    EXPECT_EQ(changed.count(), 2);
    // The accent arrived while the other style was active and caused no signal, but it is
    // remembered: switching the style now is enough to bring it out.
    AppSettings::shared().setHighlightStyle(Brand::Style::system);
    time.drain();
    EXPECT_EQ(palette.accent(), QColor(200, 40, 90));
    EXPECT_EQ(palette.selectionFill(), QColor(200, 40, 90));
}

TEST_F(BrandPaletteTest, AnApplicationPaletteChangeRecoloursTheSystemStyle)
{
    // The style is stored before the palette is built, so the palette starts in the system style
    // and the counter sees nothing but the QPalette change.
    AppSettings::shared().setHighlightStyle(Brand::Style::system);
    BrandPalette palette;
    Changes changed(palette);
    const QPalette before = QGuiApplication::palette();
    QPalette next = before;
    next.setColor(QPalette::Highlight, QColor(10, 120, 60));
    QGuiApplication::setPalette(next);
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(palette.accent(), QColor(10, 120, 60));
    // The application palette is shared by the whole process, so it is put back for the tests that
    // follow.
    QGuiApplication::setPalette(before);
}

} // namespace
