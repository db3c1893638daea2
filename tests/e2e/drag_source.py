#!/usr/bin/python3
"""A desktop drag source for the window tests: a small GTK window at X, Y
that offers the given files as text/uri-list when dragged from, as a file
manager does (an argument that starts with "file:" is offered as it is). Prints "ready" once it is shown, then one line for each step
of a drag ("begin", "data", "end", "failed <reason>").

    drag_source.py X Y FILE...
"""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def say(text):
    print(text, flush=True)


def main():
    x, y = int(sys.argv[1]), int(sys.argv[2])
    uris = [p if p.startswith("file:") else GLib.filename_to_uri(p, None) for p in sys.argv[3:]]

    window = Gtk.Window(title="drag source")
    window.set_default_size(120, 80)
    window.move(x, y)
    window.connect("destroy", Gtk.main_quit)

    box = Gtk.EventBox()
    box.add(Gtk.Label(label="%d files" % len(uris)))
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    box.drag_source_add_uri_targets()
    box.connect("drag-begin", lambda *_: say("begin"))
    box.connect("drag-data-get", lambda _w, _c, selection, _i, _t: (selection.set_uris(uris), say("data")))
    box.connect("drag-end", lambda *_: say("end"))
    box.connect("drag-failed", lambda _w, _c, result: (say("failed %s" % result.value_nick), False)[1])
    window.add(box)

    window.connect("map-event", lambda *_: (say("ready"), False)[1])
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
