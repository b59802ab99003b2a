#!/usr/bin/env python3
"""Reads the accessible names of the fields of the program's pages through
AT-SPI, as a screen reader does, while real keys (xdotool) move the window
from page to page: the start page, the new-entry form (Ctrl+N), the search
page (Ctrl+K) and an entry's edit form (a search, then Enter). Each field
that takes text must be named by its label; a name taken from a placeholder
or none at all fails.

    accessible_fields.py ENTRY_TITLE

DISPLAY and the session bus (with the accessibility bus launcher on it) are
the caller's. Prints one line per page; exits 1 on the first mismatch."""
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# The search box is a combobox of its results, editable as a text field.
TEXT_ROLES = {Atspi.Role.ENTRY, Atspi.Role.TEXT, Atspi.Role.PASSWORD_TEXT, Atspi.Role.COMBO_BOX}
ENTRY_FIELDS = ["タイトル", "説明", "キーワード", "ルート"]


def walk(obj, depth=0):
    if obj is None or depth > 60:
        return
    yield obj
    try:
        count = obj.get_child_count()
    except Exception:
        return
    for i in range(count):
        try:
            child = obj.get_child_at_index(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def application():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == "Kelvanis":
            return app
    return None


def page_fields(app):
    """The names of the editable text fields of the page on show, in order,
    and the names of its buttons (which tell the pages apart)."""
    for obj in walk(app):
        if obj.get_role() != Atspi.Role.DOCUMENT_WEB:
            continue
        states = obj.get_state_set()
        if not states.contains(Atspi.StateType.SHOWING):
            continue
        names = []
        buttons = []
        for field in walk(obj):
            if field.get_role() == Atspi.Role.PUSH_BUTTON:
                buttons.append(field.get_name())
            if field.get_role() not in TEXT_ROLES:
                continue
            field_states = field.get_state_set()
            if not field_states.contains(Atspi.StateType.EDITABLE):
                continue
            if not field_states.contains(Atspi.StateType.SHOWING):
                continue
            names.append(field.get_name())
        return buttons, names
    return [], []


def expect(what, button, names, timeout=30):
    """Waits for the page with the button `button` and checks its fields."""
    deadline = time.time() + timeout
    seen = ([], [])
    while time.time() < deadline:
        app = application()
        if app is not None:
            try:
                seen = page_fields(app)
            except gi.repository.GLib.GError:
                seen = ([], [])  # the page changed while it was read
            if (not button or button in seen[0]) and seen[1] == names:
                print(f"{what}: fields {seen[1]}")
                return
        time.sleep(0.5)
    print(f"{what}: expected the fields {names} beside the button {button},"
          f" found {seen[1]} beside {seen[0]}", file=sys.stderr)
    sys.exit(1)


def keys(*args):
    window = subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--name", "^Kelvanis Personal$"],
        check=True, capture_output=True, text=True).stdout.split()[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
    subprocess.run(["xdotool", *args], check=True)


def main():
    title = sys.argv[1]
    Atspi.init()
    expect("start page", "検索", ["キーワード："])
    keys("key", "ctrl+n")
    expect("new-entry page", "登録", ENTRY_FIELDS)
    keys("key", "ctrl+k")
    expect("search page", "", ["検索"])
    keys("type", "--delay", "80", title)
    time.sleep(1.5)
    keys("key", "Return")
    expect("edit page", "削除", ENTRY_FIELDS)


if __name__ == "__main__":
    main()
