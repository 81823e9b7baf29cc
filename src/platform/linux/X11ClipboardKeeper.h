#pragma once
// Keeps clipboard contents available after this process exits. On X11 the clipboard is served
// by the program that owns it, so what a short-lived run (the command line) restored would vanish
// with it; a small background process of ours takes the contents over and serves them until
// someone else copies something.

#include <string>
#include <utility>
#include <vector>

namespace platform::x11 {

// (MIME type, data) pairs. Returns once the keeper owns the clipboard (or after 2 seconds);
// false when it could not be started.
bool keepClipboard(const std::vector<std::pair<std::string, std::string>> &types);

} // namespace platform::x11
