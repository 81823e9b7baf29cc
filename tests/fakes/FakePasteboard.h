#pragma once
// An in-memory clipboard: items with their types, a change count, file addresses read from
// the "text/uri-list" type. A hook runs before each look at the change count, so a test can
// play an application that copies a moment after it was asked to.

#include "platform/Pasteboard.h"

#include <functional>

namespace fakes {

class FakePasteboard final : public platform::Pasteboard
{
public:
    platform::PasteboardSnapshot items;
    qint64 count = 0;
    int restores = 0;
    bool readable = true;        // readableWithoutFocus
    bool readableFocused = true; // readableWhileFocused, where it is not readable without
    std::function<void()> beforeCountRead;
    std::function<void(const char *)> onCall; // "snapshot", "restore", "fileURLs"

    // What an application does when it copies: replaces the contents.
    void write(platform::PasteboardSnapshot contents)
    {
        items = std::move(contents);
        ++count;
    }
    // One item of files, as a file manager offers them.
    static platform::PasteboardSnapshot files(const QStringList &paths);
    static platform::PasteboardSnapshot text(const QString &text);

    qint64 changeCount() override
    {
        if (beforeCountRead)
            beforeCountRead();
        return count;
    }
    platform::PasteboardSnapshot snapshot() override
    {
        if (onCall) onCall("snapshot");
        return items;
    }
    void restore(const platform::PasteboardSnapshot &s) override
    {
        if (onCall) onCall("restore");
        ++restores;
        write(s);
    }
    QList<QUrl> fileURLs() override;
    bool readableWithoutFocus() const override { return readable; }
    bool readableWhileFocused() const override { return readable || readableFocused; }
};

} // namespace fakes
