#!/usr/bin/env python3
"""The search page as a screen reader meets it, through AT-SPI, while real
keys (xdotool) drive the window: Ctrl+K opens the page, the entries' shared
title word is typed, Down, Tab, Up and Enter follow. The count of results
must be a polite live region whose new text is announced; the results a
listbox whose chosen option is selected and made the active descendant of
the element with the focus (which is what a screen reader reads), in the
box and, after Tab, in the list itself; Enter opens the chosen entry.

    accessible_search.py TITLE_WORD

The program holds two entries whose titles start with TITLE_WORD, the
newest "TITLE_WORD two". DISPLAY and the session bus (with the
accessibility bus launcher on it) are the caller's. Exits 1 on the first
mismatch."""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

from accessible_fields import ENTRY_FIELDS, application, expect, keys, walk  # noqa: E402

EVENTS = ["object:text-changed", "object:children-changed", "object:active-descendant-changed",
          "object:state-changed:focused"]


class Recorder:
    """The events of the kinds above, as (type, source role, source name,
    the source's container-live, the text or the named object it gives)."""

    def __init__(self):
        self.seen = []
        self.listener = Atspi.EventListener.new(self.on_event)
        for kind in EVENTS:
            self.listener.register(kind)

    def on_event(self, event):
        try:
            source = event.source
            data = event.any_data
            if isinstance(data, Atspi.Accessible):
                # What a screen reader says of it: its name, else its text.
                data = data.get_name() or Atspi.Text.get_text(data, 0, -1)
            live = source.get_attributes().get("container-live", "")
            self.seen.append((event.type, source.get_role_name(), source.get_name(), live,
                              str(data)))
        except GLib.GError:
            pass  # the object went while the event came

    def wait_for(self, what, matches, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            GLib.MainContext.default().iteration(False)
            for seen in self.seen:
                if matches(*seen):
                    print(f"{what}: {seen}")
                    return seen
            time.sleep(0.02)
        print(f"{what}: not announced; seen {self.seen[-15:]}", file=sys.stderr)
        sys.exit(1)


def search_page(app):
    for obj in walk(app):
        if (obj.get_role() == Atspi.Role.DOCUMENT_WEB and
                obj.get_state_set().contains(Atspi.StateType.SHOWING)):
            return obj
    return None


def find(page, check):
    for obj in walk(page):
        try:
            if check(obj):
                return obj
        except GLib.GError:
            continue
    return None


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def main():
    word = sys.argv[1]
    newest = word + " two"
    Atspi.init()
    expect("start page", "検索", ["キーワード："])
    recorder = Recorder()
    keys("key", "ctrl+k")
    recorder.wait_for("the box has the focus", lambda kind, role, name, live, data:
                      kind.endswith("focused") and role == "combo box" and name == "検索")
    page = search_page(application())
    count = find(page, lambda o: o.get_attributes().get("live") == "polite" and
                 o.get_attributes().get("tag") == "div")
    if count is None:
        fail("the count of results is no polite live region")
    print("count: a polite live region", dict(count.get_attributes()))

    recorder.seen.clear()
    keys("type", "--delay", "80", word)
    recorder.wait_for("the count is announced", lambda kind, role, name, live, data:
                      (kind.startswith("object:text-changed") or
                       kind == "object:children-changed:add") and live == "polite" and
                      data == "2 件")

    def option(obj):
        return obj.get_attributes().get("xml-roles") == "option"

    first = find(page, lambda o: option(o) and o.get_name().startswith(newest))
    if first is None or not first.get_state_set().contains(Atspi.StateType.SELECTED):
        fail("the first result is not selected")
    print("first result selected:", first.get_name())

    recorder.seen.clear()
    keys("key", "Down")
    recorder.wait_for("Down in the box reads the second", lambda kind, role, name, live, data:
                      kind == "object:active-descendant-changed" and role == "combo box" and
                      data.startswith(word) and not data.startswith(newest))
    second = find(page, lambda o: option(o) and not o.get_name().startswith(newest))
    if second is None or not second.get_state_set().contains(Atspi.StateType.SELECTED):
        fail("Down did not select the second result")

    recorder.seen.clear()
    keys("key", "Tab")
    recorder.wait_for("Tab takes the focus to the list", lambda kind, role, name, live, data:
                      kind.endswith("focused") and role == "list box" and name == "検索結果")
    recorder.wait_for("the list reads its selected result", lambda kind, role, name, live, data:
                      kind == "object:active-descendant-changed" and role == "list box" and
                      data.startswith(word) and not data.startswith(newest))

    recorder.seen.clear()
    keys("key", "Up")
    recorder.wait_for("Up in the list reads the first", lambda kind, role, name, live, data:
                      kind == "object:active-descendant-changed" and role == "list box" and
                      data.startswith(newest))
    keys("key", "Return")
    expect("the chosen entry's edit page", "削除", ENTRY_FIELDS)


if __name__ == "__main__":
    main()
