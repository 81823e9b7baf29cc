#!/usr/bin/python3
# What Kestrin says over the accessibility bus.
#   atspi-texts.py          prints its windows' elements that have a name, as "role: name"
#   atspi-texts.py --focus  prints, as they come, the elements that take the focus or the
#                           selection (menu entries as the keyboard walks them, which the
#                           tree of windows does not list), until stopped
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi


def is_kestrin(node):
    try:
        app = node.get_application()
        return app is not None and "kestrin" in (app.get_name() or "").lower()
    except gi.repository.GLib.Error:
        return False


def walk(node, depth):
    if node is None or depth > 30:
        return
    try:
        name = node.get_name() or ""
        if name:
            print(f"{node.get_role_name()}: {name}")
        for i in range(node.get_child_count()):
            walk(node.get_child_at_index(i), depth + 1)
    except gi.repository.GLib.Error:
        pass  # an element that went away while we read


if "--focus" in sys.argv:
    def changed(event):
        if event.detail1 == 1 and is_kestrin(event.source):
            try:
                print(f"{event.source.get_role_name()}: {event.source.get_name()}", flush=True)
            except gi.repository.GLib.Error:
                pass

    listener = Atspi.EventListener.new(changed)
    listener.register("object:state-changed:focused")
    listener.register("object:state-changed:selected")
    print("listening", flush=True)
    Atspi.event_main()
else:
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and "kestrin" in (app.get_name() or "").lower():
            walk(app, 0)
