#pragma once
// The product's settings-page addresses ("x-apple.systempreferences:...?Privacy_Accessibility")
// stay its stored values; on this desktop a button that opens one starts the desktop's matching
// settings page, or Kestrin says in a sentence why there is none. The table is pure: the desktop
// and what is installed come in as arguments.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace SettingsPages {

inline const QString scheme = QStringLiteral("x-apple.systempreferences");

// Exactly one of the two is set: the program to start (an argument list, never a shell line),
// or what to tell the user instead.
struct Page
{
    QStringList command;
    QString explanation;
};

// Whether a program (by name on the PATH) or a desktop entry (by id, without ".desktop") is
// installed.
struct Installed
{
    std::function<bool(const QString &)> program;
    std::function<bool(const QString &)> desktopEntry;
};

bool isSettingsPage(const QUrl &url);

// `currentDesktop` is XDG_CURRENT_DESKTOP: a colon-separated list, most specific first.
Page page(const QUrl &url, const QString &currentDesktop, const Installed &installed);
// The same for this session's desktop and programs.
Page page(const QUrl &url);

} // namespace SettingsPages
