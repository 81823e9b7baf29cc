#!/usr/bin/python3
# Finds a control of a running program through the accessibility bus: the first object of the
# role whose name is NAME, in the program whose accessible name is APP, and presses it as a
# screen reader would, prints where it is on screen (for a real click), or tells a state.
# Waits up to 5 seconds for it to appear; exits 1 when it does not.
#   atspi-press.py APP ROLE NAME        e.g. atspi-press.py kestrin "page tab" Folders
#   atspi-press.py --centre APP ROLE NAME        prints "X Y", the middle of it on screen
#   atspi-press.py --state APP ROLE NAME STATE   exits 0 when the object has the state
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def find(node, role, name, depth=0):
    if node is None or depth > 40:
        return None
    try:
        if node.get_role_name() == role and (node.get_name() or "") == name:
            return node
        for i in range(node.get_child_count()):
            hit = find(node.get_child_at_index(i), role, name, depth + 1)
            if hit is not None:
                return hit
    except gi.repository.GLib.Error:
        return None
    return None


def lookup(app_name, role, name):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and (app.get_name() or "").lower() == app_name.lower():
            hit = find(app, role, name)
            if hit is not None:
                return hit
    return None


def main(argv):
    state = None
    centre = False
    if argv and argv[0] == "--state":
        argv = argv[1:]
        state = argv.pop()
    elif argv and argv[0] == "--centre":
        argv = argv[1:]
        centre = True
    if len(argv) != 3:
        print(__doc__ or "usage: atspi-press.py APP ROLE NAME", file=sys.stderr)
        return 2
    app_name, role, name = argv
    deadline = time.monotonic() + 5
    node = None
    while node is None and time.monotonic() < deadline:
        node = lookup(app_name, role, name)
        if node is None:
            time.sleep(0.2)
    if node is None:
        print(f"no {role} named {name!r} in {app_name}", file=sys.stderr)
        return 1
    if centre:
        box = node.get_extents(Atspi.CoordType.SCREEN)
        print(box.x + box.width // 2, box.y + box.height // 2)
        return 0
    if state is not None:
        wanted = getattr(Atspi.StateType, state.upper())
        return 0 if node.get_state_set().contains(wanted) else 1
    count = Atspi.Action.get_n_actions(node)
    names = [Atspi.Action.get_action_name(node, i) for i in range(count)]
    for preferred in ("Press", "press", "Toggle", "toggle", "click"):
        if preferred in names:
            Atspi.Action.do_action(node, names.index(preferred))
            return 0
    print(f"{role} {name!r} has no press action", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
