#pragma once
// The general clipboard: a change counter, saving and restoring everything on it, and the file
// addresses it holds. Callable from any thread; implementations hop to the thread that owns the
// clipboard.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <utility>
#include <vector>

namespace platform {

// One clipboard item with every type it declares, in declaration order.
struct PasteboardItem
{
    std::vector<std::pair<QString, QByteArray>> types;
    bool operator==(const PasteboardItem &) const = default;
};
using PasteboardSnapshot = std::vector<PasteboardItem>;

class Pasteboard
{
public:
    virtual ~Pasteboard() = default;
    // Grows each time anyone (this process too) puts something on the clipboard.
    virtual qint64 changeCount() = 0;
    // Every item with the data of each of its types; types without data are left out.
    virtual PasteboardSnapshot snapshot() = 0;
    // Clears the clipboard and, when the snapshot holds items, writes them back.
    virtual void restore(const PasteboardSnapshot &snapshot) = 0;
    // The file addresses on the clipboard, in clipboard order (none when it holds none).
    virtual QList<QUrl> fileURLs() = 0;
    // Called by a short-lived run (the command line) before it exits, on the main thread:
    // keeps what this process put on the clipboard available once it is gone.
    virtual void persistBeforeExit() {}
    // Whether this process can read (and so save and put back) the clipboard while none of its
    // windows has the keyboard. A Wayland compositor without a clipboard-manager protocol hands
    // it only to the focused client: copying another application's selection there would
    // overwrite the user's clipboard with no way to read it or bring it back.
    virtual bool readableWithoutFocus() const { return true; }
    // Whether it can be read, saved and put back while a window of this process has the
    // keyboard (always, where it is readable without).
    virtual bool readableWhileFocused() const { return readableWithoutFocus(); }
};

} // namespace platform
