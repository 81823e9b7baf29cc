#!/usr/bin/python3
# A keyboard on a headless mutter's seat, through its remote-desktop D-Bus interface (the session
# lives as long as its client does, so this stays). Reads lines from the FIFO given:
#   key NAME[+NAME...]   presses and releases the keys (xkb keysym names: Return, ctrl+a)
#   type TEXT            types the text
# and answers each line with "done" on standard output.
import sys

import gi

gi.require_version("Gdk", "4.0")
from gi.repository import Gdk, Gio, GLib  # noqa: E402

bus = Gio.bus_get_sync(Gio.BusType.SESSION)
name = "org.gnome.Mutter.RemoteDesktop"
path = bus.call_sync(name, "/org/gnome/Mutter/RemoteDesktop", name, "CreateSession", None,
                     GLib.VariantType("(o)"), 0, 5000, None).unpack()[0]
iface = name + ".Session"
bus.call_sync(name, path, iface, "Start", None, None, 0, 5000, None)
print("ready", flush=True)


def keysym(word):
    aliases = {"ctrl": "Control_L", "shift": "Shift_L", "alt": "Alt_L"}
    word = aliases.get(word, word)
    sym = Gdk.keyval_from_name(word)
    if sym in (0, 0xFFFFFF) and len(word) == 1:
        sym = Gdk.unicode_to_keyval(ord(word))
    return sym


def send(sym, down):
    bus.call_sync(name, path, iface, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (sym, down)),
                  None, 0, 5000, None)


with open(sys.argv[1]) as commands:
    for line in commands:
        verb, _, rest = line.rstrip("\n").partition(" ")
        if verb == "key":
            syms = [keysym(w) for w in rest.split("+")]
            for s in syms:
                send(s, True)
            for s in reversed(syms):
                send(s, False)
        elif verb == "type":
            for ch in rest:
                s = keysym(ch)
                send(s, True)
                send(s, False)
        print("done", flush=True)
