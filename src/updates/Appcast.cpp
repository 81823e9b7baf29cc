/*
 * Turns the bytes of an RSS feed into a list of releases and picks the one to offer. parse() walks
 * the document once: readItem() gathers an item's raw strings, then makeItem() either builds an
 * AppcastItem from them or gives the reason the item is skipped. A bad item costs only itself,
 * while malformed XML discards the whole list. refusal() holds the address rule for item links and
 * for the feed itself, and bestUpdate() then works on the parsed items alone.
 */
#include "updates/Appcast.h"

#include "updates/VersionComparison.h"

#include <QXmlStreamReader>

namespace Appcast {

namespace {

// Elements of an item, read by local name whatever namespace prefix the feed uses for them.
struct RawItem
{
    // The enclosure's versions are kept apart from the elements' own, so that makeItem() can
    // prefer the elements whichever comes first in the item.
    QString version, shortVersion, releaseNotes, download, minimumSystem, enclosureVersion,
        enclosureShortVersion;
};

// Expects the reader on the item's start tag and leaves it on the matching end tag, so that
// parse() goes on with the next sibling. Returns the XML error, or none.
std::optional<QString> readItem(QXmlStreamReader &xml, RawItem &raw)
{
    while (xml.readNextStartElement()) {
        const QStringView name = xml.name();
        if (name == u"enclosure") {
            const QXmlStreamAttributes a = xml.attributes();
            for (const QXmlStreamAttribute &attr : a) {
                if (attr.name() == u"url") raw.download = attr.value().toString();
                else if (attr.name() == u"version") raw.enclosureVersion = attr.value().toString();
                else if (attr.name() == u"shortVersionString")
                    raw.enclosureShortVersion = attr.value().toString();
            }
            // Reading attributes does not move the reader; without this skip the enclosure's own
            // end tag would end the loop and lose the item's remaining elements.
            xml.skipCurrentElement();
        } else if (name == u"version") {
            raw.version = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (name == u"shortVersionString") {
            raw.shortVersion = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (name == u"releaseNotesLink") {
            raw.releaseNotes = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (name == u"downloadLink" || (name == u"link" && raw.download.isEmpty())) {
            // A plain link gets here only while no address has been read, whereas a downloadLink
            // replaces an earlier one.
            raw.download = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (name == u"minimumSystemVersion") {
            raw.minimumSystem = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else {
            xml.skipCurrentElement();
        }
    }
    // The loop stops both at the item's end tag and on an XML error; this check tells them apart.
    if (xml.hasError()) return xml.errorString();
    return std::nullopt;
}

std::optional<AppcastItem> makeItem(const RawItem &raw, QString &why)
{
    AppcastItem item;
    // Attribute values were stored untrimmed, so they are trimmed here; element text already was.
    item.version = raw.version.isEmpty() ? raw.enclosureVersion.trimmed() : raw.version;
    item.displayVersion = raw.shortVersion.isEmpty() ? raw.enclosureShortVersion.trimmed()
                                                     : raw.shortVersion;
    if (item.displayVersion.isEmpty()) item.displayVersion = item.version;
    if (!VersionComparison::isValid(item.version)) {
        why = QStringLiteral("no version");
        return std::nullopt;
    }
    item.download = QUrl(raw.download, QUrl::StrictMode);
    if (raw.download.isEmpty() || !item.download.isValid()) {
        why = QStringLiteral("no download link");
        return std::nullopt;
    }
    // The browser opens this address: nothing but a web page will do.
    if (item.download.scheme() != QStringLiteral("https") && refusal(item.download)) {
        why = QStringLiteral("download link is not https");
        return std::nullopt;
    }
    const QUrl notes(raw.releaseNotes, QUrl::StrictMode);
    // Unusable release notes do not cost the update: the item stays, without that link.
    if (notes.isValid() && !refusal(notes)) item.releaseNotes = notes;
    item.minimumSystemVersion = raw.minimumSystem;
    return item;
}

} // namespace

Parsed parse(const QByteArray &document)
{
    Parsed parsed;
    if (document.size() > maxFeedBytes) {
        parsed.error = QStringLiteral("feed is larger than %1 bytes").arg(maxFeedBytes);
        return parsed;
    }
    QXmlStreamReader xml(document);
    // Entity declarations are the way into entity expansion bombs; a feed needs none.
    bool sawRss = false, sawChannel = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD && !xml.entityDeclarations().isEmpty()) {
            parsed.error = QStringLiteral("feed declares entities");
            parsed.items.clear();
            return parsed;
        }
        if (token != QXmlStreamReader::StartElement) continue;
        const QStringView name = xml.name();
        if (!sawRss) {
            if (name != u"rss") {
                parsed.error = QStringLiteral("not an RSS feed");
                return parsed;
            }
            sawRss = true;
        } else if (name == u"channel") {
            sawChannel = true;
        } else if (name == u"item") {
            RawItem raw;
            if (const auto error = readItem(xml, raw)) break; // reported below
            QString why;
            if (const auto item = makeItem(raw, why)) parsed.items.push_back(*item);
            else parsed.skipped.push_back(why);
        } else if (sawChannel) {
            // Skipping the whole subtree keeps an item nested in some other channel element from
            // being read as a release.
            xml.skipCurrentElement();
        }
    }
    if (xml.hasError()) {
        parsed.error = QStringLiteral("malformed feed: %1 (line %2)")
                           .arg(xml.errorString())
                           .arg(xml.lineNumber());
        // A feed cut off halfway may already have yielded good items; they are dropped so that no
        // partial list gets out.
        parsed.items.clear();
    } else if (!sawRss) {
        parsed.error = QStringLiteral("not an RSS feed");
    } else if (!sawChannel) {
        parsed.error = QStringLiteral("feed has no channel");
    }
    return parsed;
}

std::optional<QString> refusal(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("not a web address");
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("https")) return std::nullopt;
    if (scheme == QStringLiteral("http")) {
        const QString host = url.host().toLower();
        // QUrl::host() returns an IPv6 address without its brackets, hence the bare ::1.
        if (host == QStringLiteral("127.0.0.1") || host == QStringLiteral("localhost") ||
            host == QStringLiteral("::1"))
            return std::nullopt;
        return QStringLiteral("plain http is refused; the feed must use https");
    }
    return QStringLiteral("scheme %1 is refused; the feed must use https").arg(scheme);
}

std::optional<AppcastItem> bestUpdate(const std::vector<AppcastItem> &items,
                                      const QString &currentVersion, const QString &systemVersion)
{
    std::optional<AppcastItem> best;
    for (const AppcastItem &item : items) {
        if (VersionComparison::compare(item.version, currentVersion) <= 0) continue;
        if (!item.minimumSystemVersion.isEmpty() &&
            VersionComparison::compare(item.minimumSystemVersion, systemVersion) > 0)
            continue;
        // Strictly greater, so of two items with the same version the first in the feed wins. With
        // 11 running and items 12, 13 and 13, best becomes 12, then the first 13, and stays there.
        if (!best || VersionComparison::compare(item.version, best->version) > 0) best = item;
    }
    return best;
}

} // namespace Appcast
