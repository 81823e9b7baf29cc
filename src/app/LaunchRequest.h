#pragma once
// What a plain launch of the application asks for, read from its command line once the
// debugging commands have had theirs: nothing in particular (the running instance, if any,
// shows its Settings window), or the move panel for files, as a file manager's "Move with
// Kestrin…" runs it (`kestrin FILE…`, or `kestrin -- FILE…` where a name may begin with a dash),
// or the panel as the hotkey shows it (`kestrin --show-panel`, what a desktop shortcut runs where
// Kestrin cannot grab keys).

#include <QString>
#include <QStringList>

namespace LaunchRequest {

struct Request
{
    bool files = false; // the command line named files, or ended its options with "--"
    QStringList paths;  // absolute, in the order given
    bool panel = false; // --show-panel
    QString activationToken{}; // the launcher's XDG_ACTIVATION_TOKEN, for the panel's window
    bool operator==(const Request &) const = default;
};

// `arguments` is the full list, the executable's path first. Options (arguments that begin with
// a dash, and the value of the toolkit's options that take one) are no paths; after "--" every
// argument is one. A relative path is taken against `workingDirectory`, since the instance that
// receives it runs elsewhere. Empty arguments name nothing and are left out.
Request parse(const QStringList &arguments, const QString &workingDirectory);

} // namespace LaunchRequest
