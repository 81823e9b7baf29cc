#!/usr/bin/python3
# A GTK 4 client for a compositor that hands the clipboard only to the focused window (GNOME):
#   gtk4-clipboard.py own       maps a window; once it has the keyboard, puts text in several
#                               types and bytes of a type of its own on the clipboard, prints
#                               "owned", hides its window (the keyboard goes back) and keeps
#                               serving the clipboard until it is killed
#   gtk4-clipboard.py dump DIR  maps a window; once it has the keyboard, writes the clipboard's
#                               types, sorted, to DIR/types and each type's bytes to DIR/1, DIR/2,
#                               ..., prints "dumped" and exits
# Either gives up after 10 seconds without the keyboard (status 2).
import os
import sys

import gi

gi.require_version("Gtk", "4.0")
gi.require_version("Gdk", "4.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

CONTENTS = [
    ("text/plain;charset=utf-8", "Kestrin clip \u00fc\r\n\tend \x01".encode()),
    ("text/plain", b"Kestrin clip plain\n"),
    ("text/html", "<b>Kestrin</b> \u20ac".encode()),
    ("application/x-kestrin-test", b"second \x00\xe2\x82\xac\n\xff"),
]

mode = sys.argv[1]
loop = GLib.MainLoop()
window = Gtk.Window(title="Clipboard " + mode)
window.set_default_size(200, 100)
clipboard = window.get_display().get_clipboard()
started = False


def own():
    providers = [Gdk.ContentProvider.new_for_bytes(t, GLib.Bytes.new(b)) for t, b in CONTENTS]
    clipboard.set_content(Gdk.ContentProvider.new_union(providers))
    print("owned", flush=True)
    window.set_visible(False)


def dump(folder):
    types = sorted(clipboard.get_formats().get_mime_types() or [])
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "types"), "w") as f:
        f.write("".join(t + "\n" for t in types))
    pending = list(enumerate(types, 1))

    def next_type():
        if not pending:
            print("dumped", flush=True)
            loop.quit()
            return
        i, mime = pending.pop(0)
        clipboard.read_async([mime], GLib.PRIORITY_DEFAULT, None, read, (i, mime))

    def read(cb, result, data):
        i, mime = data
        chunks = []
        try:
            stream, _ = cb.read_finish(result)
            while True:
                b = stream.read_bytes(65536, None).get_data()
                if not b:
                    break
                chunks.append(b)
            stream.close(None)
        except GLib.Error as e:
            chunks = [("(unreadable: %s)" % e.message).encode()]
        with open(os.path.join(folder, str(i)), "wb") as f:
            f.write(b"".join(chunks))
        next_type()

    next_type()


def active(*_):
    global started
    if started or not window.is_active():
        return
    started = True
    # The clipboard's offer comes with the keyboard; let it arrive.
    GLib.timeout_add(300, lambda: (own() if mode == "own" else dump(sys.argv[2])) and False)


def give_up():
    if not started:
        print("no keyboard", flush=True)
        sys.exit(2)
    return False


window.connect("notify::is-active", active)
window.connect("close-request", lambda *_: loop.quit())
window.present()
GLib.timeout_add(10000, give_up)
loop.run()
