#pragma once
// The row that the settings window and the Welcome window show where the desktop hands out
// synthetic keys only to a session the user consents to (the portal's remote desktop): the
// stored switch, the session's state in words, and the user's actions. Nothing asks the desktop
// except the user's click. Main thread only.

#include "platform/KeyEvents.h"

#include <QString>
#include <QVariantMap>
#include <optional>

class AppSettings;

namespace KeyConsent {

// The stored switch: the user wants keys through the remote desktop.
inline const QString settingKey = QStringLiteral("remoteDesktopKeys");

struct Row
{
    bool shown = false;   // the desktop asks for consent at all
    bool wanted = false;  // the stored switch
    bool granted = false; // keys can be posted now
    bool asking = false;  // the desktop's answer is awaited
    bool canAsk = false;  // the button that asks (again) is offered
    QString state;        // "On", "Off", "Waiting for the desktop…", "Not allowed", "Ended"
    QString note;         // what the permission is for, and how often the desktop asks
    QString problem;      // why it was refused or ended (a red caption); empty otherwise
    bool operator==(const Row &) const = default;
};

Row row(const std::optional<platform::KeyEvents::Consent> &consent, bool wanted);
// The row's fields by name, for the views.
QVariantMap fields(const Row &row);
// The row of the installed key service and the stored switch.
Row current(const AppSettings &settings);

// The switch turned on (store it, then ask the desktop) or off (store it, end the session).
void setWanted(AppSettings &settings, bool on);
// The button: asks the desktop again, for this session.
void ask(AppSettings &settings);

} // namespace KeyConsent
