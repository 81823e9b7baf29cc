/*
 * Guards synthetic input: a key or text is handed to the platform only if the intended application
 * holds the keyboard and is not a terminal emulator. postKey() and postText() both go through
 * check(), which asks the workspace for the focus anew on each call and keeps no state. A refusal
 * comes back as a verdict, which reason() turns into text.
 */
#include "platform/SyntheticKeys.h"

#include "platform/KeyEvents.h"
#include "platform/Services.h"

#include <QSet>

namespace SyntheticKeys {

namespace {

// Terminal emulators whose desktop entries may be missing or lack the category, by
// desktop-entry id and by window class or instance (all compared in lower case).
const QSet<QString> &terminalIds()
{
    // Entries have to be in lower case, because named() lowers the name it is given before the
    // look-up. "XTerm" is found as "xterm", but an entry written "XTerm" would never match.
    static const QSet<QString> ids = {
        QStringLiteral("xterm"),
        QStringLiteral("uxterm"),
        QStringLiteral("x-terminal-emulator"),
        QStringLiteral("org.gnome.terminal"),
        QStringLiteral("gnome-terminal"),
        QStringLiteral("gnome-terminal-server"),
        QStringLiteral("org.gnome.console"),
        QStringLiteral("kgx"),
        QStringLiteral("org.gnome.ptyxis"),
        QStringLiteral("ptyxis"),
        QStringLiteral("org.kde.konsole"),
        QStringLiteral("konsole"),
        QStringLiteral("org.kde.yakuake"),
        QStringLiteral("yakuake"),
        QStringLiteral("xfce4-terminal"),
        QStringLiteral("lxterminal"),
        QStringLiteral("qterminal"),
        QStringLiteral("mate-terminal"),
        QStringLiteral("terminator"),
        QStringLiteral("com.gexperts.tilix"),
        QStringLiteral("tilix"),
        QStringLiteral("alacritty"),
        QStringLiteral("kitty"),
        QStringLiteral("foot"),
        QStringLiteral("footclient"),
        QStringLiteral("org.wezfurlong.wezterm"),
        QStringLiteral("wezterm"),
        QStringLiteral("st"),
        QStringLiteral("st-256color"),
        QStringLiteral("urxvt"),
        QStringLiteral("rxvt"),
        QStringLiteral("rxvt-unicode"),
        QStringLiteral("sakura"),
        QStringLiteral("terminology"),
        QStringLiteral("guake"),
        QStringLiteral("tilda"),
        QStringLiteral("cool-retro-term"),
        QStringLiteral("deepin-terminal"),
        QStringLiteral("io.elementary.terminal"),
        QStringLiteral("eterm"),
        QStringLiteral("aterm"),
        QStringLiteral("mlterm"),
        QStringLiteral("roxterm"),
        QStringLiteral("termite"),
        QStringLiteral("com.raggesilver.blackbox"),
        QStringLiteral("com.mitchellh.ghostty"),
        QStringLiteral("ghostty"),
        QStringLiteral("contour"),
        QStringLiteral("zutty"),
        QStringLiteral("hyper"),
        QStringLiteral("tabby"),
        QStringLiteral("dev.warp.warp"),
        QStringLiteral("warp"),
        QStringLiteral("cutefish-terminal"),
    };
    return ids;
}

bool named(const QString &name)
{
    return !name.isEmpty() && terminalIds().contains(name.toLower());
}

} // namespace

bool isTerminalEmulator(const platform::RunningApp &app)
{
    // This compares whole list elements, not parts of them, so the categories must already be
    // split at their semicolons.
    if (app.categories.contains(QLatin1String("TerminalEmulator"))) return true;
    QString id = app.bundleId;
    // The suffix ".desktop" is 8 characters long, so "org.kde.konsole.desktop" is looked up as
    // "org.kde.konsole". An id without the suffix is used as it is.
    if (id.endsWith(QLatin1String(".desktop"))) id.chop(8);
    return named(id) || named(app.windowClass) || named(app.windowInstance);
}

// The order of the tests decides which verdict is reported. A terminal target is refused before
// the focus is read, so it gives Verdict::terminal even when another window has the keyboard.
Verdict check(const platform::RunningApp &target)
{
    platform::Services &s = platform::services();
    // Both services are optional pointers. Returning here is also what lets postKey() and
    // postText() use keyEvents without a test of their own.
    if (!s.keyEvents || !s.workspace) return Verdict::noKeys;
    if (isTerminalEmulator(target)) return Verdict::terminal;
    const std::optional<platform::RunningApp> focus = s.workspace->keyboardFocus();
    if (!focus) return Verdict::noFocus;
    // The window decides when both are known; an application's other window is not the target.
    const bool sameWindow =
        target.window && focus->window ? focus->window == target.window : focus->pid == target.pid;
    // The process has to match even when the windows do. The last condition refuses a target with
    // neither pid nor window: its zeros would otherwise equal a focus whose pid is also unknown,
    // as 0 == 0.
    if (!sameWindow || focus->pid != target.pid || (target.pid == 0 && !target.window))
        return Verdict::otherWindow;
    // The target read well once; its window may since have become something else.
    if (isTerminalEmulator(*focus)) return Verdict::terminal;
    return Verdict::allowed;
}

QString reason(Verdict verdict, const platform::RunningApp &target)
{
    // An unknown name still has to give a readable sentence, such as "the application does not
    // have the keyboard".
    const QString name = target.name.isEmpty() ? QStringLiteral("the application") : target.name;
    switch (verdict) {
    case Verdict::allowed:
        return QStringLiteral("allowed");
    case Verdict::noKeys:
        return QStringLiteral("no synthetic keys in this session");
    case Verdict::noFocus:
        return QStringLiteral("no window has the keyboard");
    case Verdict::otherWindow:
        return name + QStringLiteral(" does not have the keyboard");
    case Verdict::terminal:
        return name + QStringLiteral(" is a terminal emulator");
    }
    // Each enumerator returns above, so only a value outside the enum gets here, and it gives an
    // empty string.
    return {};
}

// The two fields of the result answer different questions. Verdict::allowed with posted false
// means that the check passed but the platform did not take the key, while any other verdict means
// that nothing was handed to it.
Result postKey(const platform::RunningApp &target, quint16 virtualKey, quint64 flags)
{
    const Verdict verdict = check(target);
    if (verdict != Verdict::allowed) return {verdict, false};
    return {verdict, platform::services().keyEvents->postKey(virtualKey, flags)};
}

Result postText(const platform::RunningApp &target, const QString &text)
{
    // One check covers the whole string, which then goes to the platform in a single call. The
    // focus is not read again between characters.
    const Verdict verdict = check(target);
    if (verdict != Verdict::allowed) return {verdict, false};
    return {verdict, platform::services().keyEvents->postText(text)};
}

} // namespace SyntheticKeys
