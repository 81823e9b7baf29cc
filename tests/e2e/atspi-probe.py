#!/usr/bin/python3
# Reads the accessibility bus for the Wayland end-to-end scripts.
#   atspi-probe.py active       prints "NAME<TAB>WINDOW" for each top-level in state ACTIVE
#   atspi-probe.py press PID TITLE...  presses the first shown button of that process whose
#                               name is one of the titles (accepting a dialog without keys)
#   atspi-probe.py enter PID TEXT  puts the text into that process's focused text field and
#                               activates it (naming a file relative to the dialog's folder)
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

warnings.filterwarnings("ignore", category=DeprecationWarning)  # get_action_name


def apps():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None:
            yield app


def main():
    what = sys.argv[1]
    if what == "active":
        for app in apps():
            for j in range(app.get_child_count()):
                w = app.get_child_at_index(j)
                if w is not None and w.get_state_set().contains(Atspi.StateType.ACTIVE):
                    print(f"{app.get_name()}\t{w.get_name()}")
        return 0
    if what == "press":
        pid, titles = int(sys.argv[2]), set(sys.argv[3:])
        for app in apps():
            if app.get_process_id() != pid:
                continue
            found = find(app, lambda e: e.get_role() == Atspi.Role.PUSH_BUTTON
                         and e.get_name() in titles)
            if found is not None:
                found.do_action(0)
                return 0
        return 1
    if what == "enter":
        pid, text = int(sys.argv[2]), sys.argv[3]
        for app in apps():
            if app.get_process_id() != pid:
                continue
            def focused_field():
                return find(app, lambda e: e.get_state_set().contains(Atspi.StateType.FOCUSED)
                            and e.get_state_set().contains(Atspi.StateType.EDITABLE))
            found = focused_field()
            if found is None:
                # GTK 3 shows its location entry again through the file chooser's action.
                chooser = find(app, lambda e: e.get_role() == Atspi.Role.FILE_CHOOSER
                               and "show_location" in action_names(e))
                if chooser is None:
                    return 1
                for i in range(chooser.get_n_actions()):
                    if chooser.get_action_name(i) == "show_location":
                        chooser.do_action(i)
                time.sleep(0.5)
                found = focused_field()
            if found is None:
                return 1
            found.set_text_contents(text)
            for i in range(found.get_n_actions()):
                if found.get_action_name(i) == "activate":
                    found.do_action(i)
                    return 0
        return 1
    return 2


def action_names(e):
    try:
        return [e.get_action_name(i) for i in range(e.get_n_actions())]
    except gi.repository.GLib.GError:
        return []


def find(node, match, depth=0):
    if depth > 14:
        return None
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is None:
            continue
        if match(child):
            return child
        hit = find(child, match, depth + 1)
        if hit is not None:
            return hit
    return None


sys.exit(main())
