#pragma once
// The clipboard through QClipboard, used on the main thread only (callers elsewhere wait for
// the main thread). Keeps every format a snapshot can carry, and knows the file managers' own
// formats: reading a pending *cut* from libfm (PCManFM) makes it drop the cut, so a cut is
// saved from its address list instead; content marked as a password manager's secret
// (x-kde-passwordManagerHint) is restored with its mark and never read as a file list.

#include "platform/Pasteboard.h"

#include <functional>
#include <memory>

namespace platform {

class QtPasteboard final : public Pasteboard
{
public:
    // `owner` answers the clipboard's current owner (any thread); when given, a change of owner
    // counts as a change even before the main thread has seen it, so a main thread that is busy
    // for a moment cannot hide a copy from a caller that waits for one.
    explicit QtPasteboard(std::function<quint32()> owner = {});
    ~QtPasteboard() override;
    // A Wayland session: Qt's clipboard answers only while one of our windows has the keyboard.
    void setReadableWithoutFocus(bool readable) { m_readableWithoutFocus = readable; }
    bool readableWithoutFocus() const override { return m_readableWithoutFocus; }
    // Qt's clipboard always answers while one of our windows has the keyboard.
    bool readableWhileFocused() const override { return true; }
    // A compositor that takes the clipboard only with the serial of the client's latest input
    // (mutter) ignores a write from a window that got the keyboard without a key of its own:
    // `tap` sends a harmless key, which our focused window receives before each write from a
    // background thread. It answers whether a key went.
    void setTapBeforeWrite(std::function<bool()> tap);
    qint64 changeCount() override;
    PasteboardSnapshot snapshot() override;
    void restore(const PasteboardSnapshot &snapshot) override;
    QList<QUrl> fileURLs() override;
    // Hands what this process owns to a background keeper (X11 clipboards live with their owner).
    void persistBeforeExit() override;

private:
    bool m_readableWithoutFocus = true;
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform
