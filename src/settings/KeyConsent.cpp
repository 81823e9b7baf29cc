/*
 * Turns the state of the desktop's key-press permission into a row for display and carries out the
 * user's clicks on it. row() is a plain function of its two arguments, and current() feeds it from
 * the key event service and the stored wish. The wish and the consent are separate: the setting
 * records what the user wants, the service what the desktop grants.
 */
#include "settings/KeyConsent.h"

#include "platform/DefaultsStore.h"
#include "platform/PlatformNames.h"
#include "platform/Services.h"
#include "settings/AppSettings.h"

namespace KeyConsent {

namespace {

platform::KeyEvents *keys()
{
    return platform::services().keyEvents;
}

} // namespace

Row row(const std::optional<platform::KeyEvents::Consent> &consent, bool wanted)
{
    using State = platform::KeyEvents::Consent::State;
    Row out;
    // Without a consent to report, the row keeps its defaults and the wish is not copied.
    if (!consent) return out;
    out.shown = true;
    out.wanted = wanted;
    out.granted = consent->state == State::granted;
    out.asking = consent->state == State::asking;
    // Leaves off, refused and ended as the states in which asking makes sense.
    out.canAsk = !out.granted && !out.asking;
    switch (consent->state) {
    case State::off:
        out.state = QStringLiteral("Off");
        break;
    case State::asking:
        out.state = QStringLiteral("Waiting for the desktop\u2026");
        break;
    case State::granted:
        out.state = QStringLiteral("On");
        break;
    case State::refused:
        out.state = QStringLiteral("Not allowed");
        break;
    case State::ended:
        out.state = QStringLiteral("Ended");
        break;
    }
    // A reason is passed on only for these two states, so an old one cannot appear beside "On" or
    // "Off".
    if (consent->state == State::refused || consent->state == State::ended)
        out.problem = consent->reason;
    const QString desktop =
        consent->desktop.isEmpty() ? QStringLiteral("the desktop") : consent->desktop;
    out.note = PlatformNames::onScreen(
        QStringLiteral("Kestrin presses ⌘C in Finder and ⌘L in Open windows through %1's remote "
                       "desktop permission.")
            .arg(desktop));
    if (consent->asksEachSession) {
        QString asker = desktop;
        // The name is never empty here because of the fallback above, so the first character
        // exists; "the desktop" opens the sentence as "The desktop".
        asker[0] = asker[0].toUpper();
        out.note += QStringLiteral(" %1 asks again in every session: each time Kestrin starts, "
                                   "allow it here and confirm the \u201cRemote desktop\u201d "
                                   "dialog. Kestrin never asks by itself.")
                        .arg(asker);
    } else {
        out.note += QStringLiteral(" Kestrin asks only when you click.");
    }
    return out;
}

QVariantMap fields(const Row &r)
{
    return {{QStringLiteral("shown"), r.shown},     {QStringLiteral("wanted"), r.wanted},
            {QStringLiteral("granted"), r.granted}, {QStringLiteral("asking"), r.asking},
            {QStringLiteral("canAsk"), r.canAsk},   {QStringLiteral("state"), r.state},
            {QStringLiteral("note"), r.note},       {QStringLiteral("problem"), r.problem}};
}

Row current(const AppSettings &settings)
{
    platform::KeyEvents *k = keys();
    // Without the service there is no consent, which gives the default row.
    return row(k ? k->consent() : std::nullopt, settings.d().boolean(settingKey));
}

void setWanted(AppSettings &settings, bool on)
{
    // The wish is stored, and observers notified, before the service is called; it is kept even
    // when there is no service.
    settings.store(settingKey, on);
    platform::KeyEvents *k = keys();
    if (!k) return;
    if (on)
        k->requestConsent();
    else
        k->endConsent();
}

void ask(AppSettings &settings)
{
    // Writes only when the wish is not yet on, sparing observers a needless notification. The
    // request is made either way, so a user can ask again after a refusal.
    if (!settings.d().boolean(settingKey)) settings.store(settingKey, true);
    if (platform::KeyEvents *k = keys()) k->requestConsent();
}

} // namespace KeyConsent
