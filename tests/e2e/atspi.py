#!/usr/bin/python3
# Reads and drives the windows of one process over the accessibility bus, for the end-to-end
# scripts:
#   atspi.py tree PID                  every showing element: role, name (indented by depth),
#                                      "[selected]" after a selected one
#   atspi.py find PID ROLE NAME        exit 0 when a showing element has that role and name
#   atspi.py centre PID ROLE NAME      "X Y": the screen centre of that element, to click it
#   atspi.py press PID ROLE NAME       runs the element's first action (a button's press)
#   atspi.py typed PID TEXT            exit 0 when the focused text field holds TEXT
# NAME may end in "*" to match names that begin with the rest, or also begin with "*" to match
# names that contain it; ROLE "*" matches any role, "static" any element but a text field (so
# not one that merely holds what was typed into it). Exit status 1: not found.
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

MAX_DEPTH = 40


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except gi.repository.GLib.Error:
            continue
    return None


def showing(node):
    # GTK 4 marks its widgets visible but not showing.
    try:
        states = node.get_state_set()
        return states.contains(Atspi.StateType.SHOWING) or states.contains(Atspi.StateType.VISIBLE)
    except gi.repository.GLib.Error:
        return False


def selected(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.SELECTED)
    except gi.repository.GLib.Error:
        return False


def walk(node, depth=0):
    """Yields (depth, element) for the element and every showing element below it."""
    yield depth, node
    if depth >= MAX_DEPTH:
        return
    try:
        count = node.get_child_count()
    except gi.repository.GLib.Error:
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except gi.repository.GLib.Error:
            continue
        if child is not None and (depth == 0 or showing(child)):
            yield from walk(child, depth + 1)


def name_of(node):
    try:
        return node.get_name() or ""
    except gi.repository.GLib.Error:
        return ""


def role_of(node):
    try:
        return node.get_role_name() or ""
    except gi.repository.GLib.Error:
        return ""


TEXT_ROLES = ("text", "entry", "password text", "combo box", "editbar", "terminal")


def editable(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.EDITABLE)
    except gi.repository.GLib.Error:
        return False


def matches(node, role, name):
    if role == "static":
        if role_of(node) in TEXT_ROLES or editable(node):
            return False
    elif role not in ("*", role_of(node)):
        return False
    text = name_of(node)
    if len(name) > 1 and name.startswith("*") and name.endswith("*"):
        return name[1:-1] in text
    return text.startswith(name[:-1]) if name.endswith("*") else text == name


def focused_text(node):
    try:
        if not node.get_state_set().contains(Atspi.StateType.FOCUSED):
            return None
        return Atspi.Text.get_text(node, 0, -1)
    except (gi.repository.GLib.Error, TypeError, NotImplementedError):
        return None


def find(app, role, name):
    for depth, node in walk(app):
        if depth > 0 and matches(node, role, name):
            return node
    return None


def main():
    command, pid = sys.argv[1], int(sys.argv[2])
    app = application(pid)
    if app is None:
        print(f"no accessible application with pid {pid}", file=sys.stderr)
        return 1
    if command == "tree":
        for depth, node in walk(app):
            mark = " [selected]" if selected(node) else ""
            print(f"{'  ' * depth}{role_of(node)} {name_of(node)!r}{mark}")
        return 0
    if command == "typed":
        return 0 if any(focused_text(node) == sys.argv[3] for _, node in walk(app)) else 1
    role, name = sys.argv[3], sys.argv[4]
    node = find(app, role, name)
    if node is None:
        return 1
    if command == "centre":
        box = node.get_extents(Atspi.CoordType.SCREEN)
        print(box.x + box.width // 2, box.y + box.height // 2)
    elif command == "press":
        if node.get_n_actions() == 0:
            print(f"{role} {name!r} has no action", file=sys.stderr)
            return 2
        node.do_action(0)
    return 0


if __name__ == "__main__":
    sys.exit(main())
