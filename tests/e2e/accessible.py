"""Reads what the program shows through AT-SPI, the desktop's accessibility interface.

A label is read as the text it holds once GTK has parsed it: markup or mnemonics that GTK had
interpreted would be missing from it. Needs the program's accessibility bridge on
(Display(accessible=True)) and this process inside the same D-Bus session.
"""

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def _application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            # Objects come and go with every dialog: read them afresh.
            app.clear_cache()
            return app
    return None


def _descendants(node):
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield child
            yield from _descendants(child)


def dialog_contents(pid):
    """The program's open dialog as (texts of its labels, its buttons as (name, (x, y, width,
    height)) on the screen), or None."""
    app = _application(pid)
    if app is None:
        return None
    for window in (app.get_child_at_index(i) for i in range(app.get_child_count())):
        if window is None or window.get_role() not in (Atspi.Role.DIALOG, Atspi.Role.ALERT):
            continue
        labels, buttons = [], []
        for node in _descendants(window):
            role = node.get_role()
            if role == Atspi.Role.LABEL:
                labels.append(node.get_name())
            elif role == Atspi.Role.PUSH_BUTTON:
                box = node.get_extents(Atspi.CoordType.SCREEN)
                buttons.append((node.get_name(), (box.x, box.y, box.width, box.height)))
        return labels, buttons
    return None
