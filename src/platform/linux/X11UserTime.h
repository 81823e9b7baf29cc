#pragma once
// The X server time of the user's latest input that Kestrin answers (a hotkey press, a key or
// click in one of our windows). Window activations carry it, so that a window manager that
// prevents focus stealing sees them as the user's own doing.

#include <QtGlobal>

namespace platform::x11 {

// Keeps `time` when it is newer than the one kept (server times wrap after 49 days).
void noteUserTime(quint32 time);
// 0 (the current time) when nothing was noted yet.
quint32 lastUserTime();

} // namespace platform::x11
