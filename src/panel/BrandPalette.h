#pragma once
// The palette resolved for now, for the panel's views to bind to: every Brand colour from the
// stored highlight style, the desktop's appearance (dark, increase contrast, accent) and the
// application palette. `changed` is emitted only when a resolved value really changed.

#include "panel/Brand.h"
#include "platform/Appearance.h"
#include "platform/NotificationCenter.h"

#include <QColor>
#include <QObject>
#include <array>

class BrandPalette : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QColor text READ text NOTIFY changed)
    Q_PROPERTY(QColor muted READ muted NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QColor tick READ tick NOTIFY changed)
    Q_PROPERTY(QColor selectionFill READ selectionFill NOTIFY changed)
    Q_PROPERTY(QColor selectionText READ selectionText NOTIFY changed)
    Q_PROPERTY(QColor selectionSecondary READ selectionSecondary NOTIFY changed)
    Q_PROPERTY(QColor buttonFill READ buttonFill NOTIFY changed)
    Q_PROPERTY(QColor panelTint READ panelTint NOTIFY changed)
    Q_PROPERTY(QColor border READ border NOTIFY changed)
    Q_PROPERTY(QColor opaquePanelTint READ opaquePanelTint NOTIFY changed)
    Q_PROPERTY(QColor caret READ caret NOTIFY changed)
    Q_PROPERTY(QColor selectionBackground READ selectionBackground NOTIFY changed)
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(bool increaseContrast READ increaseContrast NOTIFY changed)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY changed)
    Q_PROPERTY(bool systemStyle READ systemStyle NOTIFY changed)

public:
    // The process-wide palette, created on first use on the main thread.
    static BrandPalette &shared();

    // Follows the installed appearance service, the settings notifications and the
    // application palette from now on.
    explicit BrandPalette(QObject *parent = nullptr);
    ~BrandPalette() override;

    QColor colour(Brand::Colour colour) const { return m_values.colours[size_t(colour)]; }
    QColor text() const { return colour(Brand::Colour::text); }
    QColor muted() const { return colour(Brand::Colour::muted); }
    QColor accent() const { return colour(Brand::Colour::accent); }
    QColor tick() const { return colour(Brand::Colour::tick); }
    QColor selectionFill() const { return colour(Brand::Colour::selectionFill); }
    QColor selectionText() const { return colour(Brand::Colour::selectionText); }
    QColor selectionSecondary() const { return colour(Brand::Colour::selectionSecondary); }
    QColor buttonFill() const { return colour(Brand::Colour::buttonFill); }
    QColor panelTint() const { return colour(Brand::Colour::panelTint); }
    QColor border() const { return m_values.border; }
    // The panel tint made opaque, for a screen that cannot show translucency.
    QColor opaquePanelTint() const { return m_values.opaquePanelTint; }
    // With the system style: the text colour and the palette's highlight.
    QColor caret() const { return m_values.caret; }
    QColor selectionBackground() const { return m_values.selectionBackground; }
    bool dark() const { return m_values.dark; }
    bool increaseContrast() const { return m_values.increaseContrast; }
    bool reduceMotion() const { return m_values.reduceMotion; }
    bool systemStyle() const { return m_values.systemStyle; }

    // The inputs the colours were resolved from.
    Brand::Inputs inputs() const { return m_inputs; }

    // Reads every input again; emits `changed` when a resolved value differs.
    void refresh();

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Values
    {
        std::array<QColor, 9> colours;
        QColor border, opaquePanelTint, caret, selectionBackground;
        bool dark = false, increaseContrast = false, reduceMotion = false, systemStyle = false;
        bool operator==(const Values &) const = default;
    };

    Values m_values;
    Brand::Inputs m_inputs;
    platform::NotificationCenter *m_centre = nullptr;
    platform::NotificationCenter::Token m_token = 0;
};
