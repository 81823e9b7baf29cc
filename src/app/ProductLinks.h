#pragma once
// The makers' addresses, set at build time (CMake cache variables KESTRIN_*_URL and
// KESTRIN_SUPPORT_ADDRESS), so that no window or report carries its own copy.

#include <QString>

namespace ProductLinks {

inline QString website() { return QStringLiteral(KESTRIN_WEBSITE_URL); }
inline QString privacy() { return QStringLiteral(KESTRIN_PRIVACY_URL); }
inline QString terms() { return QStringLiteral(KESTRIN_TERMS_URL); }
// A bare address; the mail link is "mailto:" followed by it.
inline QString supportAddress() { return QStringLiteral(KESTRIN_SUPPORT_ADDRESS); }
// The update feed built in; the "debugFeedURL" setting overrides it.
inline QString updateFeed() { return QStringLiteral(KESTRIN_UPDATE_FEED_URL); }

} // namespace ProductLinks
