#pragma once
// The Welcome window's keycaps: the hotkey as this desktop names it ("Ctrl+Alt+M") split into
// one keycap per modifier and one for the key ("Space" stays one keycap).

#include <QStringList>

namespace Welcome {

QStringList keycaps(const QString &hotkeyText);

} // namespace Welcome
