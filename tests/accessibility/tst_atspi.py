#!/usr/bin/python3
"""What a screen reader finds in Velbo's window, read through AT-SPI.

Starts the program (path in argv[1]) with Qt's accessibility bridge switched
on, then checks the names, roles and descriptions of the controls a person
uses or reads, presses buttons and arrows through their accessible actions,
and checks that the rods' descriptions follow the beads. Then listens, as a
screen reader does, for the announcement of the number: once after each
change, made by a press or by a real key through the X server, and never
while nothing changes; the focus stays where it was.
"""
import collections
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

failures = []


def check(condition, what):
    print(("PASS  " if condition else "FAIL  ") + what)
    if not condition:
        failures.append(what)


def wait_for(probe, what, timeout=15.0):
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        try:
            last = probe()
            if last:
                return last
        except Exception as error:  # the tree is rebuilt under us at start-up
            last = error
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what} (last: {last!r})")


Event = collections.namedtuple("Event", "type source role detail1 any_data")


class Listener:
    """Keeps the AT-SPI events of the given types (e.g. "object:announcement")
    in the order they arrive, each with its source's role as it was then (the
    source may be gone by the time the event is looked at). Events are
    delivered only while the main loop runs: see pump()."""

    def __init__(self, *event_types):
        self.events = []
        pyatspi.Registry.registerEventListener(self._keep, *event_types)

    def _keep(self, event):
        try:
            role = event.source.getRole()
        except GLib.Error:
            role = None
        self.events.append(Event(event.type, event.source, role, event.detail1, event.any_data))

    def pump(self, seconds):
        """Delivers events for `seconds`."""
        context = GLib.MainContext.default()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if not context.iteration(False):
                time.sleep(0.02)

    def drain(self):
        """Delivers the events already queued, without waiting for more."""
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass

    def wait_for(self, probe, what, timeout=15.0):
        """Delivers events until probe(events) gives something true."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = probe(self.events)
            if found:
                return found
            self.pump(0.05)
        raise AssertionError(f"timed out waiting for {what} (events: {self.events!r})")


def walk(node):
    yield node
    for child in node:
        if child is not None:
            yield from walk(child)


def application(name):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == name:
            return app
    return None


class Window:
    def __init__(self, app):
        self.app = app

    def nodes(self):
        return list(walk(self.app))

    def by_role(self, role):
        return [n for n in self.nodes() if n.getRole() == role]

    def named(self, name, role=None):
        for n in self.nodes():
            if n.name == name and (role is None or n.getRole() == role):
                return n
        return None

    def press(self, node):
        actions = node.queryAction()
        names = [actions.getName(i) for i in range(actions.nActions)]
        actions.doAction(names.index("Press"))


def xdotool(*args):
    result = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=30)
    return result.stdout.split()


def close_from_window_manager(pid):
    """Asks the window manager to close Velbo's window, as its title bar's
    close button does. (Alt+F4 would do the same, but on a fresh X server
    the window manager now and then misses the first key it has grabbed.)"""
    windows = wait_for(lambda: xdotool("search", "--onlyvisible", "--pid", str(pid), "--name", "^Velbo$"),
                       "Velbo's main window on the X server")
    subprocess.run(["wmctrl", "-i", "-c", windows[0]], check=True, timeout=30)


def report_hang(pid):
    """What a program that did not end is doing: whether its window is still
    there, and, where gdb is installed, a stack of each of its threads."""
    print(f"Velbo (pid {pid}) has not ended; its windows: {xdotool('search', '--pid', str(pid)) or 'none'}")
    try:
        subprocess.run(["gdb", "-p", str(pid), "-batch", "-nx", "-ex", "thread apply all bt"],
                       stdin=subprocess.DEVNULL, timeout=60)
    except (OSError, subprocess.TimeoutExpired) as error:
        print(f"no stacks: {error}")


def close_and_wait(velbo):
    """Closes Velbo's window through the window manager and waits for the
    program to end: its exit status, or None, with a report of what it is
    doing, when it has not ended within 30 s."""
    close_from_window_manager(velbo.pid)
    try:
        return velbo.wait(timeout=30)
    except subprocess.TimeoutExpired:
        report_hang(velbo.pid)
        return None


def said(events):
    return [e for e in events if e.type == "object:announcement"]


def hear_once(listener, action, expected, what, quiet=1.5):
    """Does `action`, then checks that the number is announced as `expected`
    and nothing more in the `quiet` seconds after (several refreshes, and a
    carry's release)."""
    listener.drain()  # what came before, still queued
    listener.events.clear()
    action()
    first = listener.wait_for(said, f"an announcement after {what}")[0]
    listener.pump(quiet)
    heard = [e.any_data for e in said(listener.events)]
    check(heard == [expected], f"{what}: heard {heard}, once")
    check(first.role == pyatspi.ROLE_LABEL and first.source.name == expected.split()[1],
          f"{what}: announced from the number's label")
    check(first.detail1 == 1, f"{what}: announced politely")
    return listener.events


def main():
    program = sys.argv[1]
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    listener = Listener("object:announcement", "object:state-changed:focused")
    velbo = subprocess.Popen([program], env=env, cwd=os.path.dirname(program))
    try:
        app = wait_for(lambda: application("velbo"), "Velbo on the accessibility bus")
        w = Window(app)
        label, button, image = pyatspi.ROLE_LABEL, pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_IMAGE

        # What a sighted user reads is what the screen reader says.
        wait_for(lambda: w.named("000", label), "the number after the first refresh")
        for name in ["000", "0", "Numero in base 10", "Valore in decimale", "10"]:
            node = w.named(name, label)
            check(node is not None and node.description != "", f"label {name!r} with a description")
        for name in ["u", "da", "h", "RESET"]:
            node = w.named(name, button)
            check(node is not None and node.description != "", f"button {name!r} with a description")
        check("unità" in w.named("u", button).description, "the units button says its rod")
        for name in ["u", "da", "h"]:
            text = w.named(name, button).description
            check(all(key in text for key in ["Canc", "Backspace", "+", "Pagina su", "-", "Pagina giù",
                                              "Freccia su", "Freccia giù", "Ctrl+Z", "Ctrl+Maiusc+Z",
                                              "Ctrl+Y"]),
                  f"button {name!r} names its keys: {text!r}")
        text = w.named("RESET", button).description
        check(all(key in text for key in ["+", "Pagina su", "-", "Pagina giù"]),
              f"RESET names the base keys: {text!r}")
        for name in ["u", "da", "h", "RESET"]:
            text = w.named(name, button).description
            check(all(key in text for key in ["Ctrl e +", "Ctrl e -", "Ctrl e 0", "F11", "Menu", "Maiusc+F10"]),
                  f"button {name!r} names the view's keys: {text!r}")
        # Nothing has changed since start-up: nothing is said.
        listener.pump(1.5)
        check(said(listener.events) == [], f"no announcement at start: {said(listener.events)}")

        rods = ["Asta delle unità", "Asta delle decine", "Asta delle centinaia"]
        for name in rods:
            node = w.named(name, image)
            check(node is not None and node.description == "Nessuna pallina", f"empty rod {name!r}")

        up = w.named("Aumenta la base", button)
        down = w.named("Diminuisci la base", button)
        check(up is not None and down is not None, "both arrows are buttons")
        check(up.description != "" and down.description != "", "the arrows have descriptions")
        for arrow, keys in [(up, ["+", "Pagina su"]), (down, ["-", "Pagina giù"])]:
            check(all(key in arrow.description for key in keys),
                  f"arrow {arrow.name!r} names its keys: {arrow.description!r}")

        # Beads through the buttons' own actions: three units, two tens. A
        # pressed button clicks on a short animation: the next press waits
        # for the number that click leads to.
        for name, number in [("u", "001"), ("u", "002"), ("u", "003"), ("da", "013"), ("da", "023")]:
            w.press(w.named(name, button))
            wait_for(lambda: w.named(number, label), f"the number {number}")
        descriptions = [w.named(name, image).description for name in rods]
        check(descriptions == ["3 palline", "2 palline", "Nessuna pallina"],
              f"rod descriptions follow the beads: {descriptions}")

        # The arrows pressed through assistive technology change the base;
        # outside base 10 the bead buttons show nothing and say their rod.
        hear_once(listener, lambda: w.press(up), "Numero 023 in base 11, valore 25", "a press on the up arrow")
        wait_for(lambda: w.named("11", label), "the base label at 11")
        check(w.named("Numero in base 11", label) is not None, "the base caption at 11")
        for name in ["unità", "decine", "centinaia"]:
            check(w.named(name, button) is not None, f"nameless bead button called {name!r}")
        hear_once(listener, lambda: w.press(down), "Numero 023 in base 10, valore 23",
                  "a press on the down arrow")
        wait_for(lambda: w.named("Numero in base 10", label), "the base back at 10")
        check(w.named("u", button) is not None, "the place names come back in base 10")

        # The number is said after each change, however it was made.
        u = w.named("u", button)
        events = hear_once(listener, lambda: w.press(u), "Numero 024 in base 10, valore 24", "a press on u")
        check(not [e for e in events if e.type.startswith("object:state-changed:focused")],
              "the announcement moves no focus")
        check(u.getState().contains(pyatspi.STATE_FOCUSED), "u keeps the focus")
        hear_once(listener, lambda: xdotool("key", "plus"), "Numero 024 in base 11, valore 26", "the + key")
        hear_once(listener, lambda: xdotool("key", "Next"), "Numero 024 in base 10, valore 24", "Page Down")
        hear_once(listener, lambda: xdotool("key", "Delete"), "Numero 020 in base 10, valore 20",
                  "Delete on u")
        # A carry: "u" greys and comes back with the focus half a second
        # later; the number is still said once.
        for units in range(1, 10):
            w.press(u)
            wait_for(lambda: w.named(f"02{units}", label), f"the number 02{units}")
        hear_once(listener, lambda: w.press(u), "Numero 030 in base 10, valore 30", "a carry from u")
        # Nothing changes: nothing is said, refresh after refresh.
        listener.events.clear()
        listener.pump(2.0)
        check(said(listener.events) == [], f"no announcement while nothing changes: {said(listener.events)}")

        # The window's menu, opened from the keyboard on "u", is a menu to a
        # screen reader, with its six entries and their keys; Escape closes
        # it, and the rod keeps its beads.
        # A menu is a window of its own that the application does not list
        # among its windows: a screen reader learns of it as it shows.
        shown = Listener("object:state-changed:showing")
        xdotool("key", "Menu")
        menu = shown.wait_for(lambda events: [e.source for e in events
                                              if e.role == pyatspi.ROLE_POPUP_MENU and e.detail1 == 1],
                              "the window's menu showing on the bus")[0]
        entries = [(item.name, item.getRole()) for item in menu if item.getRole() != pyatspi.ROLE_SEPARATOR]
        check([name for name, _ in entries] == ["Ingrandisci", "Rimpicciolisci", "Dimensione effettiva",
                                                 "Schermo intero", "Adatta alla finestra", "Annulla", "Ripeti", "Esercizi",
                                                 "Impostazioni degli esercizi…"],
              f"the menu's entries: {entries}")
        check(all(role in (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM) for _, role in entries),
              "each entry is a menu item")
        keys = []
        for item in menu:
            if item.getRole() == pyatspi.ROLE_SEPARATOR:
                continue
            action = item.queryAction()
            keys.append(" ".join(action.getKeyBinding(i) for i in range(action.nActions)))
        check(all(key in binding for key, binding in zip(["Ctrl++", "Ctrl+-", "Ctrl+0", "F11", "", "Ctrl+Z", "Ctrl+Shift+Z", "Ctrl+E"], keys)),
              f"each entry tells its key: {keys}")
        xdotool("key", "Escape")
        wait_for(lambda: not menu.getState().contains(pyatspi.STATE_SHOWING), "the menu closed")
        check(w.named("030", label) is not None and w.named(rods[1], image).description == "3 palline",
              "the menu key left the rods alone")

        # The places the bus reports follow the zoom: "u" at 110%.
        def extents(node):
            box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            return (box.x, box.y, box.width, box.height)
        before = extents(u)
        origin = (before[0] - 464, before[1] - 520)
        check(before[2:] == (89, 41), f"u at 100%: {before}")
        xdotool("key", "ctrl+plus")
        wait_for(lambda: extents(u)[2] != 89, "u zoomed")
        check(extents(u) == (origin[0] + 510, origin[1] + 572, 98, 45), f"u at 110%: {extents(u)}")
        check(u.getState().contains(pyatspi.STATE_FOCUSED), "u keeps the focus through the zoom")
        xdotool("key", "ctrl+0")
        wait_for(lambda: extents(u) == before, "u back at 100%")
        # Closed as a user closes it, the program must end cleanly (in the
        # sanitizer build that includes its leak check).
        status = close_and_wait(velbo)
        check(status == 0, f"the program ends cleanly when its window is closed (status {status})")
    finally:
        if velbo.poll() is None:
            velbo.terminate()
            velbo.wait(timeout=10)

    print(f"{len(failures) == 0 and 'all passed' or 'failed: ' + ', '.join(failures)}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
