/*
 * Holds one snapshot of resolved colours and flags and rebuilds it whole on each trigger. The
 * appearance observer, the settings notification and the application's palette event all end in
 * `refresh`, which reads the inputs again, resolves them through Brand and compares the result
 * with the stored snapshot. Views read the snapshot through the getters and hear of a difference
 * through `changed`.
 */
#include "panel/BrandPalette.h"

#include "panel/PanelChrome.h"
#include "platform/Dispatch.h"
#include "platform/Services.h"
#include "settings/AppSettings.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>

namespace {

QPalette applicationPalette()
{
    // Only a GUI application has a palette to ask for; with a plain core application, or none yet,
    // a default palette stands in.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QGuiApplication::palette();
    return QPalette();
}

} // namespace

BrandPalette &BrandPalette::shared()
{
    static BrandPalette *palette = new BrandPalette(); // lives for the whole run
    return *palette;
}

BrandPalette::BrandPalette(QObject *parent) : QObject(parent)
{
    platform::Services &services = platform::services();
    // The guarded pointer turns null when this object is destroyed, so a callback that arrives
    // later does nothing.
    QPointer<BrandPalette> self(this);
    if (services.appearance)
        services.appearance->observe([self] {
            if (self) self->refresh();
        });
    // The centre is remembered so that the destructor removes the token from the same one; without
    // the service it stays null and there is nothing to remove.
    if ((m_centre = services.notifications))
        m_token =
            m_centre->observe(AppSettings::didChange,
                              services.dispatch ? &services.dispatch->main() : nullptr, [self] {
                                  if (self) self->refresh();
                              });
    if (QCoreApplication *app = QCoreApplication::instance()) app->installEventFilter(this);
    refresh();
}

BrandPalette::~BrandPalette()
{
    if (m_centre) m_centre->remove(m_token);
}

bool BrandPalette::eventFilter(QObject *watched, QEvent *event)
{
    // A filter on the application object also sees events meant for other objects, hence the check
    // on `watched`.
    if (event->type() == QEvent::ApplicationPaletteChange &&
        watched == QCoreApplication::instance())
        refresh();
    return QObject::eventFilter(watched, event);
}

void BrandPalette::refresh()
{
    platform::Appearance *appearance = platform::services().appearance;
    const platform::AppearanceState state =
        appearance ? appearance->current() : platform::AppearanceState();
    const QPalette palette = applicationPalette();

    Brand::Inputs inputs;
    inputs.style = AppSettings::shared().highlightStyle();
    inputs.dark = state.dark;
    inputs.increaseContrast = state.increaseContrast;
    inputs.system = Brand::systemColours(palette, state.accent, state.dark);

    Values values;
    // The index is the enumerator's value, so the array's size of 9 must match `Brand::Colour`,
    // whose last case, `panelTint`, is 8.
    for (size_t i = 0; i < values.colours.size(); ++i)
        values.colours[i] = Brand::resolve(Brand::Colour(i), inputs);
    values.border = Brand::borderColour(state.dark);
    values.opaquePanelTint = PanelChrome::opaqueTint(
        values.colours[size_t(Brand::Colour::panelTint)], PanelChrome::opaqueBase(state.dark));
    const Brand::EditorColours editor = Brand::searchEditor(inputs);
    // Needs the loop above to have run, as the fallback for an absent caret is the resolved text
    // colour.
    values.caret = editor.caret.value_or(values.colours[size_t(Brand::Colour::text)]);
    values.selectionBackground =
        editor.selection.value_or(palette.color(QPalette::Active, QPalette::Highlight));
    values.dark = state.dark;
    values.increaseContrast = state.increaseContrast;
    values.reduceMotion = state.reduceMotion;
    values.systemStyle = inputs.style == Brand::Style::system;

    // Stored before the comparison, so `inputs` is current even without a signal: a new desktop
    // accent under the kestrin style changes the inputs but no resolved value.
    m_inputs = inputs;
    if (values == m_values) return;
    m_values = values;
    Q_EMIT changed();
}
