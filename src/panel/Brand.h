#pragma once
// The application's palette and the highlight style that selects it. Colours are resolved at
// draw time from three inputs: the style, light or dark appearance, and increase contrast.

#include <QColor>
#include <QPalette>
#include <optional>

namespace Brand {

// Stored under "highlightColour" as the case name.
enum class Style { kestrin, system };

enum class Colour {
    text,
    muted,
    accent,
    tick,
    selectionFill,
    selectionText,
    selectionSecondary,
    buttonFill,
    panelTint
};

// The system style's semantic colours, read from the desktop for the current appearance.
struct SystemColours
{
    QColor label, secondaryLabel, controlAccent, green, selectedControlText, control;
};

struct Inputs
{
    Style style = Style::kestrin;
    bool dark = false;
    bool increaseContrast = false;
    SystemColours system;
};

// The palette constants.
inline const QColor slate{36, 40, 45};
inline const QColor cream{243, 230, 211};
inline const QColor paper{237, 230, 218};
inline const QColor stone{169, 168, 163};
inline const QColor bronze{143, 95, 38};
inline const QColor amber{217, 166, 107};
inline const QColor linen{246, 241, 232};
inline const QColor charcoal{45, 50, 56};

QColor resolve(Colour colour, const Inputs &inputs);

// The panel's hairline border: white at 14 % in dark appearance, black at 10 % in light.
QColor borderColour(bool dark);

// The search field's caret and selected-text background; absent leaves the field's own.
struct EditorColours
{
    std::optional<QColor> caret;
    std::optional<QColor> selection;
};
EditorColours searchEditor(const Inputs &inputs);

// The system style's colours from the application palette and the desktop's accent colour
// (the palette's highlight when the desktop offers none). A palette whose lightness disagrees
// with `dark` (Qt without a desktop theme stays light) gives way to neutral colours for the
// appearance, so text never ends up dark on the dark panel.
SystemColours systemColours(const QPalette &palette, const std::optional<QColor> &desktopAccent,
                            bool dark);

} // namespace Brand
