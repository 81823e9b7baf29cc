#!/usr/bin/python3
# A GTK 4 program that shows one file chooser and prints the path it gives on standard output.
#   gtk4-filedialog.py open|save [name]           a lone chooser dialog
#   gtk4-filedialog.py open-modal|save-modal [name]  a chooser modal on a main window
#   gtk4-filedialog.py native-open|native-save [name]  Gtk.FileChooserNative (in process)
#   gtk4-filedialog.py message                    a message dialog with an entry, Cancel, Save
import sys

import gi

gi.require_version("Gtk", "4.0")
from gi.repository import Gio, GLib, Gtk  # noqa: E402

mode = sys.argv[1] if len(sys.argv) > 1 else "open"
name = sys.argv[2] if len(sys.argv) > 2 else ""
loop = GLib.MainLoop()
keep = []


def done(path):
    if path:
        print(path, flush=True)
    loop.quit()


def answered(chooser, response):
    path = None
    if response == Gtk.ResponseType.ACCEPT:
        f = chooser.get_file()
        path = f.get_path() if f else None
    chooser.destroy() if hasattr(chooser, "destroy") else None
    done(path)


def chooser(save, parent):
    action = Gtk.FileChooserAction.SAVE if save else Gtk.FileChooserAction.OPEN
    if mode.startswith("native-"):
        dialog = Gtk.FileChooserNative.new("Save Report" if save else "Open Report", parent, action, None, None)
    else:
        dialog = Gtk.FileChooserDialog(title="Save Report" if save else "Open Report", action=action)
        if parent:
            dialog.set_transient_for(parent)
            dialog.set_modal(True)
        dialog.add_button("_Cancel", Gtk.ResponseType.CANCEL)
        dialog.add_button("_Save" if save else "_Open", Gtk.ResponseType.ACCEPT)
        dialog.set_default_response(Gtk.ResponseType.ACCEPT)
    dialog.set_current_folder(Gio.File.new_for_path(GLib.get_current_dir()))
    if save and name:
        dialog.set_current_name(name)
    dialog.connect("response", answered)
    keep.append(dialog)
    dialog.show()


def message():
    dialog = Gtk.MessageDialog(title="Save Changes", text="Save the changes under a new name?")
    dialog.add_button("_Cancel", Gtk.ResponseType.CANCEL)
    dialog.add_button("_Save", Gtk.ResponseType.ACCEPT)
    dialog.set_default_response(Gtk.ResponseType.ACCEPT)
    entry = Gtk.Entry()
    entry.set_text("draft.txt")
    dialog.get_message_area().append(entry)

    def response(d, r):
        d.destroy()
        done(entry.get_text() if r == Gtk.ResponseType.ACCEPT else None)

    dialog.connect("response", response)
    keep.append(dialog)
    dialog.show()


GLib.set_prgname("kestrin_e2e_gtk4")  # the window class the tests name it by
Gtk.init()
if mode == "message":
    message()
else:
    save = mode.endswith("save")
    parent = None
    if mode.endswith("-modal") or mode.startswith("native-"):
        parent = Gtk.Window(title="Report Editor")
        parent.set_default_size(700, 500)
        parent.show()
        keep.append(parent)
    save = "save" in mode
    chooser(save, parent)
loop.run()
