#!/usr/bin/python3
"""Qt's own texts in Velbo's window are Italian, whatever the user's locale.

Starts the program (path in argv[1]) under the locale named in argv[2]
("C", or "it_IT.UTF-8", which is compiled into a private folder first), on a
screen too small for the layout so that the window has scroll bars. Opens
each scroll bar's menu with a real right click through the X server and
reads its entries from the menu that AT-SPI reports shown, as a screen
reader learns of it.
"""
import os
import subprocess
import sys
import tempfile

import pyatspi

from tst_atspi import Listener, application, check, close_and_wait, failures, wait_for, walk, \
    xdotool

# What Qt's Italian texts call the entries, in the order the menu shows them.
VERTICAL = ["Scorri qui", "Cima", "Fondo", "Pagina su", "Pagina giù", "Scorri in alto",
            "Scorri in basso"]
HORIZONTAL = ["Scorri qui", "Margine sinistro", "Margine destro", "Pagina a sinistra",
              "Pagina a destra", "Scorri a sinistra", "Scorri a destra"]


def locale_env(name, folder):
    """The environment of a user whose whole locale is `name`."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("LC_") and k != "LANGUAGE"}
    env.update(LANG=name, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    if name != "C":
        # The machine need not have the locale generated: compile our own.
        source, charmap = name.split(".")
        subprocess.run(["localedef", "-i", source, "-f", charmap, os.path.join(folder, name)],
                       check=True, timeout=120)
        env["LOCPATH"] = folder
    return env


def shown_menus(events):
    return [e.source for e in events if e.type == "object:state-changed:showing"
            and e.detail1 == 1 and e.role == pyatspi.ROLE_POPUP_MENU]


def hidden(events, menu):
    # Qt deletes the menu as it closes: its role can no longer be asked.
    return any(e.type == "object:state-changed:showing" and e.detail1 == 0 and e.source == menu
               for e in events)


def main():
    program, locale_name = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as folder:
        env = locale_env(locale_name, folder)
        listener = Listener("object:state-changed:showing")
        velbo = subprocess.Popen([program], env=env, cwd=os.path.dirname(program))
        try:
            app = wait_for(lambda: application("velbo"), "Velbo on the accessibility bus")
            bars = wait_for(lambda: [n for n in walk(app)
                                     if n.getRole() == pyatspi.ROLE_SCROLL_BAR and n.getState().contains(pyatspi.STATE_SHOWING)],
                            "the window's scroll bars")
            check(len(bars) == 2, f"two scroll bars on a small screen ({len(bars)})")
            window = app[0].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            for bar in bars:
                box = bar.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                vertical = box.height > box.width
                expected = VERTICAL if vertical else HORIZONTAL
                kind = "vertical" if vertical else "horizontal"
                listener.events.clear()
                xdotool("mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2),
                        "click", "3")
                menu = listener.wait_for(shown_menus, f"the {kind} scroll bar's menu")[0]
                entries = [n.name for n in menu if n.getRole() == pyatspi.ROLE_MENU_ITEM]
                check(entries == expected, f"{kind} scroll bar's menu under LANG={locale_name}: {entries}")
                # Closed by a click on the window's bare background, not by
                # Escape: with a screen reader's bus in use, Qt holds each
                # key event back until the bus has seen it, and one still
                # held when the window is closed is never freed, which the
                # sanitizer build reports as a leak.
                xdotool("mousemove", str(window.x + 20), str(window.y + 300), "click", "1")
                listener.wait_for(lambda events: hidden(events, menu), f"the {kind} scroll bar's menu to close")
            status = close_and_wait(velbo)
            check(status == 0, f"the program ends cleanly (status {status})")
        finally:
            if velbo.poll() is None:
                velbo.terminate()
                velbo.wait(timeout=10)

    print(f"{len(failures) == 0 and 'all passed' or 'failed: ' + ', '.join(failures)}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
