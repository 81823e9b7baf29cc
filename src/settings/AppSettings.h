#pragma once
// Typed access to every setting in the application's defaults domain: the keys, their stored
// forms, the decoding rules and the defaults. Every write stores first, then posts didChange.

#include "panel/Brand.h"
#include "search/FolderUsageEntry.h"
#include "search/MirrorMap.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace platform {
class DefaultsDomain;
}

class AppSettings
{
public:
    // Reads and writes `domain`; tests pass an in-memory one.
    explicit AppSettings(std::shared_ptr<platform::DefaultsDomain> domain);

    // The process-wide instance over the standard domain of the installed defaults store. It
    // follows whichever store is installed, so it never holds on to a replaced one.
    static AppSettings &shared();
    static const QString didChange; // "AppSettingsDidChange"

    // The defaults object itself, for the keys other parts read and write directly.
    platform::DefaultsDomain &d() const { return *m_d; }

    quint32 hotKeyCode() const;
    quint32 hotKeyModifiers() const;
    Brand::Style highlightStyle() const;
    QStringList customLocations() const;
    QStringList excludedFolders() const;
    std::vector<MirrorPair> mirroredFolders() const;
    bool useFrontDocument() const;
    bool playMoveSound() const;
    FolderUsageTable folderUsage() const;
    // Fixes the default at the first read by storing it (without a notification).
    QString folderOpener() const;

    void setHighlightStyle(Brand::Style style);
    void setCustomLocations(const QStringList &paths);
    void setExcludedFolders(const QStringList &paths);
    void setMirroredFolders(const std::vector<MirrorPair> &pairs);
    void setUseFrontDocument(bool on);
    void setFolderUsage(const FolderUsageTable &usage);
    void setFolderOpener(const QString &bundleId);
    // Keeps only the first five paths.
    void setRecentDestinations(const QStringList &paths);
    // The settings window's direct writes, by the same rule (store, then notify).
    void setHotKeyCode(quint32 code);
    void setHotKeyModifiers(quint32 mods);
    void setPlayMoveSound(bool on);

    // Stores a value under any key of the domain and posts didChange.
    void store(const QString &key, const QVariant &value);

    static constexpr quint32 defaultHotKeyCode = 46;        // M
    static constexpr quint32 defaultHotKeyModifiers = 6144; // control + option
    static constexpr int recentDestinationsLimit = 5;

private:
    std::shared_ptr<platform::DefaultsDomain> m_d;
};
