/*
 * Pins the colour rules of Brand as plain functions, with no services, event loop or stored state.
 * Brand::resolve is run over tables that pair each colour role with its expected value in light
 * and dark, with and without raised contrast, for the kestrin style and then for the system style.
 * The remaining tests cover the border, the search editor's optional colours, and how
 * Brand::systemColours builds its set from a QPalette, an optional desktop accent and the dark
 * flag.
 */
#include "panel/Brand.h"

#include <QPalette>

#include <gtest/gtest.h>

namespace {

using Brand::Colour;
using Brand::Style;

QColor rgba(int r, int g, int b, double alpha = 1)
{
    QColor c(r, g, b);
    c.setAlphaF(float(alpha));
    return c;
}

// Distinct colours, so each system row shows which of them it took.
Brand::SystemColours fakeSystem()
{
    return {QColor(1, 1, 1), QColor(2, 2, 2), QColor(3, 3, 3),
            QColor(4, 4, 4), QColor(5, 5, 5), QColor(6, 6, 6)};
}

// QColor::rgb() leaves the alpha out, so alpha is compared on its own, with room for 8-bit
// rounding. Both checks are EXPECTs, so a table loop carries on after a mismatch and reports every
// wrong row.
void expectSame(const QColor &actual, const QColor &expected, const std::string &what)
{
    EXPECT_EQ(actual.rgb(), expected.rgb()) << what;
    EXPECT_NEAR(actual.alphaF(), expected.alphaF(), 0.003) << what;
}

// One colour role with its four expected results; Hc marks the columns for increased contrast.
struct Row
{
    Colour colour;
    const char *name;
    QColor light, lightHc, dark, darkHc;
};

TEST(Brand, KestrinStyleTable)
{
    // The brand colours are written out as numbers here instead of being read from Brand, so an
    // edit to a constant there shows up as a failure.
    const QColor slate(36, 40, 45), cream(243, 230, 211), paper(237, 230, 218),
        stone(169, 168, 163), bronze(143, 95, 38), amber(217, 166, 107), charcoal(45, 50, 56);
    // Contrast acts through opacity and mostly on translucent colours: light muted goes from 0.62
    // to 0.8, while the opaque stone used in dark stays as it is. The selection swaps its pair
    // between modes, cream on slate in light and slate on cream in dark.
    const Row rows[] = {
        {Colour::text, "text", slate, slate, paper, paper},
        {Colour::muted, "muted", rgba(36, 40, 45, 0.62), rgba(36, 40, 45, 0.8), stone, stone},
        {Colour::accent, "accent", bronze, bronze, amber, amber},
        {Colour::tick, "tick", bronze, bronze, amber, amber},
        {Colour::selectionFill, "selectionFill", slate, slate, cream, cream},
        {Colour::selectionText, "selectionText", cream, cream, slate, slate},
        {Colour::selectionSecondary, "selectionSecondary", rgba(243, 230, 211, 0.7),
         rgba(243, 230, 211, 0.88), rgba(36, 40, 45, 0.65), rgba(36, 40, 45, 0.85)},
        {Colour::buttonFill, "buttonFill", rgba(36, 40, 45, 0.08), rgba(36, 40, 45, 0.16), charcoal,
         charcoal},
        {Colour::panelTint, "panelTint", rgba(246, 241, 232, 0.82), rgba(246, 241, 232, 0.94),
         rgba(36, 40, 45, 0.72), rgba(36, 40, 45, 0.88)},
    };
    for (const Row &row : rows) {
        // Inputs are given as style, dark, increased contrast, system colours. The fake system
        // colours are passed in here too, so a kestrin role that picked one up by mistake would
        // come out nearly black and fail.
        const std::pair<Brand::Inputs, QColor> cases[] = {
            {{Style::kestrin, false, false, fakeSystem()}, row.light},
            {{Style::kestrin, false, true, fakeSystem()}, row.lightHc},
            {{Style::kestrin, true, false, fakeSystem()}, row.dark},
            {{Style::kestrin, true, true, fakeSystem()}, row.darkHc},
        };
        for (const auto &[inputs, expected] : cases)
            expectSame(Brand::resolve(row.colour, inputs), expected,
                       std::string(row.name) + (inputs.dark ? " dark" : " light") +
                           (inputs.increaseContrast ? " hc" : ""));
    }
}

TEST(Brand, SystemStyleTakesTheSystemColoursAndIgnoresContrast)
{
    // The selectionSecondary row below expects 5, 5, 5 at alpha 0.75, which is the fifth fake
    // colour made translucent. The panel tint is the one row that differs between light and dark.
    const Brand::SystemColours s = fakeSystem();
    struct SystemRow
    {
        Colour colour;
        const char *name;
        QColor light, dark;
    };
    const SystemRow rows[] = {
        {Colour::text, "text", s.label, s.label},
        {Colour::muted, "muted", s.secondaryLabel, s.secondaryLabel},
        {Colour::accent, "accent", s.controlAccent, s.controlAccent},
        {Colour::tick, "tick", s.green, s.green},
        {Colour::selectionFill, "selectionFill", s.controlAccent, s.controlAccent},
        {Colour::selectionText, "selectionText", s.selectedControlText, s.selectedControlText},
        {Colour::selectionSecondary, "selectionSecondary", rgba(5, 5, 5, 0.75),
         rgba(5, 5, 5, 0.75)},
        {Colour::buttonFill, "buttonFill", s.control, s.control},
        {Colour::panelTint, "panelTint", QColor::fromRgbF(0.98f, 0.98f, 0.98f, 0.82f),
         QColor::fromRgbF(0.12f, 0.12f, 0.12f, 0.72f)},
    };
    // Nine roles in two modes and two contrast settings make 36 checks. Both contrast settings are
    // held to the same expected colour, which is how the test proves that contrast is ignored.
    for (const SystemRow &row : rows)
        for (bool dark : {false, true})
            for (bool hc : {false, true})
                expectSame(Brand::resolve(row.colour, {Style::system, dark, hc, s}),
                           dark ? row.dark : row.light,
                           std::string(row.name) + (dark ? " dark" : " light") + (hc ? " hc" : ""));
}

TEST(Brand, BorderAndSearchEditor)
{
    expectSame(Brand::borderColour(true), rgba(255, 255, 255, 0.14), "dark border");
    expectSame(Brand::borderColour(false), rgba(0, 0, 0, 0.10), "light border");

    const Brand::EditorColours light = Brand::searchEditor({Style::kestrin, false, false, {}});
    // Both colours are optional, so the test stops here if one is missing instead of dereferencing
    // an empty value.
    ASSERT_TRUE(light.caret && light.selection);
    expectSame(*light.caret, QColor(36, 40, 45), "light caret");
    expectSame(*light.selection, rgba(143, 95, 38, 0.35), "light selection");
    // Contrast is on in this dark case and off in the light one, yet the selection keeps alpha
    // 0.35 in both.
    const Brand::EditorColours dark = Brand::searchEditor({Style::kestrin, true, true, {}});
    ASSERT_TRUE(dark.caret && dark.selection);
    expectSame(*dark.caret, QColor(237, 230, 218), "dark caret");
    expectSame(*dark.selection, rgba(217, 166, 107, 0.35), "dark selection");

    // The system style names no editor colours at all: both optionals come back empty, even with
    // dark set.
    const Brand::EditorColours system = Brand::searchEditor({Style::system, true, false, {}});
    EXPECT_FALSE(system.caret);
    EXPECT_FALSE(system.selection);
}

TEST(Brand, SystemColoursFromThePaletteAndTheDesktopAccent)
{
    // setColor without a colour group writes the active, inactive and disabled groups alike, so
    // the result does not depend on which group systemColours reads.
    QPalette light;
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    light.setColor(QPalette::WindowText, QColor(10, 10, 10));
    light.setColor(QPalette::PlaceholderText, QColor(100, 100, 100));
    light.setColor(QPalette::Highlight, QColor(20, 90, 200));
    light.setColor(QPalette::HighlightedText, QColor(250, 250, 250));
    light.setColor(QPalette::Button, QColor(230, 230, 230));

    const Brand::SystemColours own = Brand::systemColours(light, std::nullopt, false);
    EXPECT_EQ(own.label, QColor(10, 10, 10));
    EXPECT_EQ(own.secondaryLabel, QColor(100, 100, 100));
    EXPECT_EQ(own.controlAccent, QColor(20, 90, 200)) << "no desktop accent: the highlight";
    EXPECT_EQ(own.selectedControlText, QColor(250, 250, 250));
    EXPECT_EQ(own.control, QColor(230, 230, 230));

    // A desktop accent takes precedence over the palette's highlight, which is still 20, 90, 200
    // here.
    const Brand::SystemColours accented = Brand::systemColours(light, QColor(200, 50, 120), false);
    EXPECT_EQ(accented.controlAccent, QColor(200, 50, 120));

    // A light palette under a dark desktop: the label must stay readable on the dark panel.
    const Brand::SystemColours mismatched = Brand::systemColours(light, std::nullopt, true);
    // The palette's own label of 10, 10, 10 has a lightness of about 0.04, so passing it through
    // unchanged would fail this check.
    EXPECT_GT(mismatched.label.lightnessF(), 0.8);
    // The mismatch replaces the label but not the accent, which still comes from the highlight.
    EXPECT_EQ(mismatched.controlAccent, QColor(20, 90, 200));
}

} // namespace
