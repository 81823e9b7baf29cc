/*
 * Turns a colour role into a concrete QColor for one set of inputs. `resolve` chooses between a
 * fixed table built from the palette constants and the desktop's semantic colours, and
 * `searchEditor` derives its two colours from `resolve`. The system branch reads `Inputs::system`,
 * so a caller has to fill that, for instance from `systemColours`, before resolving. The functions
 * keep no state: equal arguments give equal colours.
 */
#include "panel/Brand.h"

namespace Brand {

namespace {

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

QColor white(double level, double alpha)
{
    return QColor::fromRgbF(float(level), float(level), float(level), float(alpha));
}

// The kestrin style's variant for one appearance.
QColor brand(Colour colour, bool dark, bool hc)
{
    switch (colour) {
    case Colour::text:
        return dark ? paper : slate;
    case Colour::muted:
        // Dark uses an opaque colour here and ignores `hc`; only the light variant is translucent
        // and gains opacity, from 0.62 to 0.8, with increased contrast.
        return dark ? stone : withAlpha(slate, hc ? 0.8 : 0.62);
    case Colour::accent:
    case Colour::tick:
        return dark ? amber : bronze;
    case Colour::selectionFill:
        return dark ? cream : slate;
    case Colour::selectionText:
        return dark ? slate : cream;
    case Colour::selectionSecondary:
        // The base colour is the selection text of the same appearance, slate on the cream fill in
        // dark and cream on the slate fill in light, so it has to change together with those two
        // cases.
        return dark ? withAlpha(slate, hc ? 0.85 : 0.65) : withAlpha(cream, hc ? 0.88 : 0.7);
    case Colour::buttonFill:
        return dark ? charcoal : withAlpha(slate, hc ? 0.16 : 0.08);
    case Colour::panelTint:
        return dark ? withAlpha(slate, hc ? 0.88 : 0.72) : withAlpha(linen, hc ? 0.94 : 0.82);
    }
    // Reached only for a value outside the enumerators, since the cases above cover them all.
    return slate;
}

QColor system(Colour colour, const Inputs &in)
{
    const SystemColours &s = in.system;
    switch (colour) {
    case Colour::text:
        return s.label;
    case Colour::muted:
        return s.secondaryLabel;
    case Colour::accent:
    // Shares the accent, so text drawn on a selection has to be readable on the desktop's accent
    // colour.
    case Colour::selectionFill:
        return s.controlAccent;
    case Colour::tick:
        return s.green;
    case Colour::selectionText:
        return s.selectedControlText;
    case Colour::selectionSecondary:
        return withAlpha(s.selectedControlText, 0.75);
    case Colour::buttonFill:
        return s.control;
    case Colour::panelTint:
        return in.dark ? white(0.12, 0.72) : white(0.98, 0.82);
    }
    return s.label;
}

} // namespace

QColor resolve(Colour colour, const Inputs &inputs)
{
    if (inputs.style == Style::system) return system(colour, inputs);
    return brand(colour, inputs.dark, inputs.increaseContrast);
}

QColor borderColour(bool dark)
{
    return dark ? white(1, 0.14) : white(0, 0.10);
}

EditorColours searchEditor(const Inputs &inputs)
{
    // Both optionals stay empty, which tells the caller to supply its own caret and selection
    // colours.
    if (inputs.style == Style::system) return {};
    return {resolve(Colour::text, inputs), withAlpha(resolve(Colour::accent, inputs), 0.35)};
}

SystemColours systemColours(const QPalette &palette, const std::optional<QColor> &desktopAccent,
                            bool dark)
{
    SystemColours s;
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    // An accent that is present but invalid counts as absent and falls back to the highlight.
    s.controlAccent = desktopAccent && desktopAccent->isValid() ? *desktopAccent : highlight;
    // The desktop greens of success states, for light and dark backgrounds.
    s.green = dark ? QColor(0x2e, 0xc2, 0x7e) : QColor(0x26, 0xa2, 0x69);
    // A white window has lightness 1.0, so `paletteDark` is false; with `dark` true the two
    // disagree and the neutral colours below are used.
    const bool paletteDark = palette.color(QPalette::Active, QPalette::Window).lightnessF() < 0.5;
    if (paletteDark == dark) {
        s.label = palette.color(QPalette::Active, QPalette::WindowText);
        s.secondaryLabel = palette.color(QPalette::Active, QPalette::PlaceholderText);
        s.selectedControlText = palette.color(QPalette::Active, QPalette::HighlightedText);
        s.control = palette.color(QPalette::Active, QPalette::Button);
    } else {
        s.label = dark ? white(1, 0.85) : white(0, 0.85);
        s.secondaryLabel = dark ? white(1, 0.55) : white(0, 0.5);
        // White in both appearances, because this text lies on the accent fill and not on the
        // panel.
        s.selectedControlText = white(1, 1);
        s.control = dark ? white(1, 0.1) : white(0, 0.06);
    }
    return s;
}

} // namespace Brand
