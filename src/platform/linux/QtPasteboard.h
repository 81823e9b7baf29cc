#pragma once
// The clipboard through QClipboard, used on the main thread only (callers elsewhere wait for
// the main thread). Keeps every format a snapshot can carry, and knows the file managers' own
// formats: reading a pending *cut* from libfm (PCManFM) makes it drop the cut, so a cut is
// saved from its address list instead; content marked as a password manager's secret
// (x-kde-passwordManagerHint) is restored with its mark and never read as a file list.

#include "platform/Pasteboard.h"

#include <memory>

namespace platform {

class QtPasteboard final : public Pasteboard
{
public:
    QtPasteboard();
    ~QtPasteboard() override;
    qint64 changeCount() override;
    PasteboardSnapshot snapshot() override;
    void restore(const PasteboardSnapshot &snapshot) override;
    QList<QUrl> fileURLs() override;
    // Hands what this process owns to a background keeper (X11 clipboards live with their owner).
    void persistBeforeExit() override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform
