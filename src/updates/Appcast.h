#pragma once
// The update feed: an RSS document whose items each describe one release (its version, the
// version shown to people, a release-notes page, a download page and the oldest system it runs
// on); which addresses a feed may come from; and which item, if any, is an update.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

struct AppcastItem
{
    QString version;        // the build's version, compared to find updates
    QString displayVersion; // the version people read ("Kestrin 2.1"); the version when absent
    QUrl releaseNotes;      // may be empty
    QUrl download;          // the page the browser opens to install the update
    QString minimumSystemVersion; // empty: any
    bool operator==(const AppcastItem &) const = default;
};

namespace Appcast {

// The largest feed read; a longer one is refused.
inline constexpr qint64 maxFeedBytes = 1024 * 1024;

struct Parsed
{
    std::vector<AppcastItem> items;
    QString error; // set when the document is refused as a whole
    // Items left out, each with its reason ("no version", "download link is not https").
    QStringList skipped;
};

Parsed parse(const QByteArray &document);

// Why a feed or page address is refused, or none: only https, except plain http to this
// machine itself (127.0.0.1, ::1, localhost).
std::optional<QString> refusal(const QUrl &url);

// The newest item newer than `currentVersion` whose minimum system is at most
// `systemVersion`; none when there is no such item.
std::optional<AppcastItem> bestUpdate(const std::vector<AppcastItem> &items,
                                      const QString &currentVersion, const QString &systemVersion);

} // namespace Appcast
