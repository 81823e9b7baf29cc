#pragma once
// The clipboard on compositors with the data-control protocol (zwlr_data_control_manager_v1:
// wlroots compositors such as sway, and KDE), read and written without any window of ours having
// the keyboard. It keeps a Wayland connection of its own, served by a thread of its own; every
// call may come from any thread. Where the compositor lacks the protocol (GNOME) create() gives
// nothing and Qt's clipboard, readable only with the keyboard, stays in use.

#include "platform/Pasteboard.h"

#include <memory>

namespace platform::wayland {

class WlrDataControlPasteboard final : public Pasteboard
{
public:
    // Connects to the session's compositor; null when it cannot or offers no data control.
    static std::unique_ptr<WlrDataControlPasteboard> create();
    ~WlrDataControlPasteboard() override;

    // Grows with every new selection the compositor announces, ours included.
    qint64 changeCount() override;
    // Every offered type's bytes; a type that gives nothing in time is left out.
    PasteboardSnapshot snapshot() override;
    // Offers exactly the saved types and bytes (and serves them until someone else copies), or
    // clears the selection for an empty snapshot.
    void restore(const PasteboardSnapshot &snapshot) override;
    QList<QUrl> fileURLs() override;
    // While this process offers the selection: a background process of ours takes it over and
    // offers the same types and bytes until someone else copies something or the session ends
    // (a password manager's secret goes with this process instead).
    void persistBeforeExit() override;
    bool readableWithoutFocus() const override { return true; }

    struct Impl;

private:
    explicit WlrDataControlPasteboard(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace platform::wayland
