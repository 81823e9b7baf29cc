#pragma once
// Installed applications as freedesktop.org desktop entries: finding an entry by its id, its
// name, icon and command line, the default file manager (the handler of inode/directory), and
// the entry that matches a window's class.

#include <QString>
#include <QStringList>
#include <optional>

namespace platform::desktop {

struct Entry
{
    QString id;   // "pcmanfm" for pcmanfm.desktop
    QString path; // the file
    QString name;
    QString icon;
    QString exec;
    QString startupWMClass;
    QStringList mimeTypes;
    QStringList categories;
    bool hidden = false; // Hidden or NoDisplay: not offered as a choice
};

// The folders searched, most important first ($XDG_DATA_HOME, then $XDG_DATA_DIRS).
QStringList applicationDirs();
// The entry with this id (file name without ".desktop"), the first one found.
std::optional<Entry> find(const QString &id);
// Reads one entry file; none when it has no [Desktop Entry] group.
std::optional<Entry> read(const QString &path, const QString &id);
// Every entry, each id once (the most important copy).
QList<Entry> all();
// The entries a person may choose from: not Hidden, not NoDisplay, with a name and a command.
QList<Entry> offered();
// The id of the entry whose StartupWMClass, or else id, matches a window's class or instance.
std::optional<QString> idForWindowClass(const QString &instance, const QString &className);
// The id of the default handler of folders, from mimeapps.list, else the first handler.
std::optional<QString> defaultFileManager();
// The program and arguments of an entry's Exec line for one file or address; the field codes
// %f %F %u %U take `target` as one argument, the other codes are dropped. Empty when the line
// cannot be parsed. Nothing here goes through a shell.
QStringList commandLine(const QString &exec, const QString &target);

} // namespace platform::desktop
