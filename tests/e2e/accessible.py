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


def _windows(pid, roles):
    app = _application(pid)
    if app is None:
        return
    for window in (app.get_child_at_index(i) for i in range(app.get_child_count())):
        if window is not None and window.get_role() in roles:
            yield window


def _dialog(pid):
    return next(_windows(pid, (Atspi.Role.DIALOG, Atspi.Role.ALERT)), None)


def dialog_contents(pid):
    """The program's open dialog as (texts of its labels, its buttons as (name, (x, y, width,
    height)) on the screen), or None."""
    window = _dialog(pid)
    if window is None:
        return None
    labels, buttons = [], []
    for node in _descendants(window):
        role = node.get_role()
        if role == Atspi.Role.LABEL:
            labels.append(node.get_name())
        elif role == Atspi.Role.PUSH_BUTTON:
            box = node.get_extents(Atspi.CoordType.SCREEN)
            buttons.append((node.get_name(), (box.x, box.y, box.width, box.height)))
    return labels, buttons


def _with_mnemonic(name, binding):
    """The button's name with "&" before the letter its key binding ("<Alt>o") names."""
    key = binding.split(";")[0].rpartition(">")[2]
    at = name.lower().find(key.lower()) if len(key) == 1 else -1
    return name if at < 0 else name[:at] + "&" + name[at:]


def dialog_details(pid):
    """The program's open dialog as a dict: its labels' texts, its buttons with "&" before
    each one's mnemonic, the indices of its default buttons and whether it shows an icon; or
    None."""
    window = _dialog(pid)
    if window is None:
        return None
    nodes = list(_descendants(window))
    buttons = [n for n in nodes if n.get_role() == Atspi.Role.PUSH_BUTTON]
    return {
        "title": window.get_name(),
        "labels": [n.get_name() for n in nodes if n.get_role() == Atspi.Role.LABEL],
        "buttons": [_with_mnemonic(b.get_name(), b.get_key_binding(0) if b.get_n_actions() else "")
                    for b in buttons],
        "default": [i for i, b in enumerate(buttons)
                    if b.get_state_set().contains(Atspi.StateType.IS_DEFAULT)],
        "focused": [i for i, b in enumerate(buttons)
                    if b.get_state_set().contains(Atspi.StateType.FOCUSED)],
        "icon": any(n.get_role() == Atspi.Role.ICON for n in nodes),
    }


def press_button(pid, index):
    """Presses the open dialog's button through its accessible action, as a screen reader's
    user does; returns the action's name."""
    buttons = [n for n in _descendants(_dialog(pid)) if n.get_role() == Atspi.Role.PUSH_BUTTON]
    name = buttons[index].get_action_name(0)
    buttons[index].do_action(0)
    return name


def _related(node, relation):
    return [r.get_target(i) for r in node.get_relation_set() if r.get_relation_type() == relation
            for i in range(r.get_n_targets())]


def _described(nodes):
    return [(node.get_role_name(), node.get_name()) for node in nodes]


def _main_window(pid):
    return next(_windows(pid, (Atspi.Role.FRAME,)), None)


def window_active(pid):
    """Whether the program's window is the active one, the one the keyboard reaches."""
    window = _main_window(pid)
    return window is not None and window.get_state_set().contains(Atspi.StateType.ACTIVE)


def window_name(pid):
    """The name of the program's window (its frame), or None before it is on the bus."""
    window = _main_window(pid)
    return window.get_name() if window is not None else None


def _selection(node):
    """A text's selection as [start, end], the caret alone where they are equal."""
    if Atspi.Text.get_n_selections(node) > 0:
        found = Atspi.Text.get_selection(node, 0)
        return sorted((found.start_offset, found.end_offset))
    caret = Atspi.Text.get_caret_offset(node)
    return [caret, caret]


def fields(pid):
    """The text fields of the program's window by name: their text, whether they have the
    focus, the (role, name) of the labels they are labelled by and of what each of those is
    the label for."""
    window = _main_window(pid)
    found = {}
    for node in _descendants(window) if window is not None else ():
        if node.get_role() != Atspi.Role.TEXT:
            continue
        labels = _related(node, Atspi.RelationType.LABELLED_BY)
        found[node.get_name()] = {
            "text": Atspi.Text.get_text(node, 0, -1),
            "focused": node.get_state_set().contains(Atspi.StateType.FOCUSED),
            "selection": _selection(node),
            "labelled_by": _described(labels),
            "label_for": [_described(_related(label, Atspi.RelationType.LABEL_FOR))
                          for label in labels],
        }
    return found


# A control is told apart by its role and the name its label gives it.
_CONTROLS = {(Atspi.Role.LABEL, "X1:"): "StaticText_Polzahl",
             (Atspi.Role.TEXT, "X1:"): "EditPolzahl",
             (Atspi.Role.TEXT, "COM:"): "EditCom",
             (Atspi.Role.LABEL, "COM:"): "StaticText_COM"}


def control_places(pid):
    """Each control of the program's window by name: its left, top and width in the window."""
    window = _main_window(pid)
    places = {}
    for node in _descendants(window) if window is not None else ():
        name = _CONTROLS.get((node.get_role(), node.get_name()))
        if name:
            box = node.get_extents(Atspi.CoordType.WINDOW)
            places[name] = (box.x, box.y, box.width)
    return places


def menu_items(pid):
    """The names of the items of the program's open menu (a popup window), or None."""
    items = [node.get_name() for window in _windows(pid, (Atspi.Role.WINDOW,))
             if window.get_state_set().contains(Atspi.StateType.SHOWING)
             for node in _descendants(window) if node.get_role() == Atspi.Role.MENU_ITEM]
    return items or None
