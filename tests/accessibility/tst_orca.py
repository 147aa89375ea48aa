#!/usr/bin/python3
"""What a real screen reader says of Velbo: Orca itself, on the private
accessibility bus, with the real window driven through the X server.

Orca writes everything it speaks to its debug log (lines "SPEECH OUTPUT:
'...'"), so no speech synthesizer is needed: Orca's own speech server is
kept from starting, and the log is what a user would hear.

Orca presents AT-SPI's announcement event from its version 45.2 on (Debian
13 has 48). An older Orca (Debian 12 has 43) speaks only what has the
focus, and the new text of the focused control's description, which is what
Velbo sends it with each change on a Qt older than 6.8. Either way a click
on "u", a bead taken off the units rod, Ctrl+Z and "+" must each be
followed by the number and its value, once; the focused button's name and
description are spoken at start, after Tab and after Shift+Tab. What
`orca --version` says tells which way the number is expected to come.

argv[1] is the program; the test runs inside tests/with-x11.sh and
tests/accessibility/with-atspi.sh.
"""
import os
import re
import shutil
import subprocess
import pty
import sys
import tempfile
import threading
import time
import tty

import pyatspi
from tst_atspi import Window, application, check, close_and_wait, failures, wait_for, xdotool

# The first Orca that speaks AT-SPI's announcement event.
ANNOUNCING_ORCA = (45, 2)

# The bead buttons' descriptions, as the window's layout gives them.
KEYS = ("come Freccia su; Freccia giù, o un clic sull'asta, ne toglie una, e un'asta vuota "
        "la prende in prestito a sinistra. Il tasto destro del mouse, o il tasto Canc o Backspace, "
        "svuota l'asta. Con + o Pagina su la base aumenta, con - o Pagina giù diminuisce. "
        "Ctrl+Z annulla, Ctrl+Maiusc+Z o Ctrl+Y ripete. "
        "Ctrl e + ingrandisce la finestra, Ctrl e - la rimpicciolisce, Ctrl e 0 la riporta alla "
        "dimensione effettiva, F11 la mostra a schermo intero; il tasto Menu o Maiusc+F10 apre il "
        "menu della finestra")
UNITS_DESCRIPTION = "Aggiunge una pallina rossa all'asta delle unità, " + KEYS
TENS_DESCRIPTION = "Aggiunge una pallina blu all'asta delle decine, " + KEYS

# "u", where the layout puts it (464, 520, 89 x 41), in the window's
# content; the screen is large enough that nothing scrolls.
UNITS_BUTTON_CENTRE = (464 + 89 // 2, 520 + 41 // 2)
# The units rod's bottom bead (the rod at 480, 16, 65 x 497; the slot 33
# high at its foot).
UNITS_ROD_BEAD = (480 + 32, 16 + 497 - 17)

SPEECH = re.compile(r"SPEECH OUTPUT: '(.*)'\s*(\{.*\})?\s*$")


def orca_version():
    """Orca's version as a tuple of numbers: "43.1" on Debian 12, "Orca
    version 48.1, AT-SPI2 version: 2.56.2" on Debian 13."""
    out = subprocess.run(["orca", "--version"], capture_output=True, text=True, timeout=60).stdout
    found = re.search(r"(\d+)\.(\d+)", out)
    if not found:
        raise AssertionError(f"no version in orca --version: {out!r}")
    return tuple(int(n) for n in found.groups())


class OrcaLog:
    """What Orca has spoken so far, read from its debug log as Orca writes it.

    Orca writes the log through a Python file that is flushed only when its
    buffer fills, or at exit, unless the file is a terminal: so the log is
    the far side of a pseudo-terminal, read here line by line as it comes,
    and kept in `copy` as well."""

    def __init__(self, copy):
        self._master, self._slave = pty.openpty()
        tty.setraw(self._slave)  # the lines as Orca writes them, no echo
        self.path = os.ttyname(self._slave)
        self._text = bytearray()
        self._lock = threading.Lock()
        self._copy = open(copy, "wb")
        threading.Thread(target=self._drain, daemon=True).start()

    def _drain(self):
        # Orca stops at a full terminal: whatever it writes is read at once.
        while True:
            try:
                chunk = os.read(self._master, 65536)
            except OSError:
                return
            if not chunk:
                return
            with self._lock:
                self._text += chunk
            self._copy.write(chunk)
            self._copy.flush()

    def spoken(self):
        with self._lock:
            lines = self._text.decode("utf-8", errors="replace").splitlines()
        # Whether Orca ends a phrase with a full stop depends on its
        # version and settings, not on what it was given.
        return [m.group(1).removesuffix(".") for m in map(SPEECH.search, lines) if m]

    def mark(self):
        return len(self.spoken())

    def since(self, mark):
        return self.spoken()[mark:]

    def wait_for(self, mark, wanted, what, timeout=20.0):
        """Waits until Orca has spoken, since `mark`, every text in `wanted`."""
        return wait_for(lambda: all(text in self.since(mark) for text in wanted) and self.since(mark),
                        f"Orca to say {what}: {wanted}", timeout)


def private_orca_home(root):
    """A home of Orca's own: its preferences, the desktop's settings, and a
    speech dispatcher that refuses to start, so that Orca logs what it would
    say without looking for a synthesizer or a sound server."""
    env = dict(os.environ)
    for name, sub in [("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                      ("XDG_CACHE_HOME", "cache"), ("XDG_RUNTIME_DIR", "run")]:
        env[name] = os.path.join(root, sub)
        os.makedirs(env[name], mode=0o700)
    os.makedirs(os.path.join(env["XDG_CONFIG_HOME"], "speech-dispatcher"))
    with open(os.path.join(env["XDG_CONFIG_HOME"], "speech-dispatcher", "speechd.conf"), "w") as conf:
        conf.write("DisableAutoSpawn\n")
    # Orca starts only when no other Orca of the same user runs anywhere on
    # the machine, which it asks pgrep. This Orca is alone on its own
    # private session, whatever runs beside it (another test's, or the
    # user's own): its pgrep finds none.
    os.makedirs(os.path.join(root, "bin"))
    with open(os.path.join(root, "bin", "pgrep"), "w") as shim:
        shim.write("#!/bin/sh\n# No other Orca on this private session.\nexit 1\n")
    os.chmod(os.path.join(root, "bin", "pgrep"), 0o755)
    env["PATH"] = os.path.join(root, "bin") + os.pathsep + env.get("PATH", "")
    env["HOME"] = root
    env["PULSE_SERVER"] = "unix:/nonexistent"
    return env


def focused_button(name):
    """What Orca says of a focused push button: its name and its role, in
    Orca's words ("push button" in Orca 43, "button" in 48)."""
    return re.compile(re.escape(name) + r" (push )?button")


def says(spoken, pattern):
    return any(pattern.fullmatch(text) for text in spoken)


def tear_down(velbo, orca, log, root):
    """Ends the program and Orca, says what Orca said if a check failed, and
    removes the run's private folder."""
    if velbo is not None and velbo.poll() is None:
        velbo.terminate()
        velbo.wait(timeout=10)
    orca.terminate()
    try:
        orca.wait(timeout=30)
    except subprocess.TimeoutExpired:
        orca.kill()
        orca.wait()
    if failures:
        print("What Orca said:")
        for text in log.spoken():
            print(f"  {text!r}")
    shutil.rmtree(root, ignore_errors=True)


def main():
    program = sys.argv[1]
    version = orca_version()
    announcing = version >= ANNOUNCING_ORCA
    print(f"Orca {'.'.join(map(str, version))}: "
          f"{'speaks' if announcing else 'does not speak'} AT-SPI announcements")

    root = tempfile.mkdtemp(prefix="velbo-orca-")
    env = private_orca_home(root)
    log = OrcaLog(os.path.join(root, "orca.log"))
    orca = subprocess.Popen(["orca", "--debug-file", log.path, "-u", os.path.join(root, "orca-prefs")],
                            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=open(os.path.join(root, "orca.err"), "w"))
    velbo = None
    try:
        log.wait_for(0, ["Screen reader on"], "that it is on", timeout=60)

        # Started as a user starts it: no switch for accessibility; Qt's
        # bridge comes up because a screen reader is running.
        mark = log.mark()
        velbo = subprocess.Popen([program], cwd=os.path.dirname(program),
                                 env=dict(env, PATH=os.environ.get("PATH", "")))
        log.wait_for(mark, [UNITS_DESCRIPTION], "the focused u's description")
        check(says(log.since(mark), focused_button("u")),
              f"at start Orca says the focused button's name: {log.since(mark)}")

        window = wait_for(lambda: xdotool("search", "--onlyvisible", "--pid", str(velbo.pid),
                                          "--name", "^Velbo$"), "Velbo's window")[0]

        number_1 = "Numero 001 in base 10, valore 1"
        number_2 = "Numero 002 in base 10, valore 2"
        number_11 = "Numero 002 in base 11, valore 2"
        # What the window shows, read over the same bus, is the proof that
        # the input arrived, whatever Orca makes of it.
        shown = Window(wait_for(lambda: application("velbo"), "Velbo on the accessibility bus"))
        # The first refresh only shows what start-up set, and says nothing;
        # the changes come after it.
        wait_for(lambda: shown.named("000", pyatspi.ROLE_LABEL), "the number after the first refresh")
        def click(at):
            return lambda: xdotool("mousemove", "--window", window, *map(str, at), "click", "1")

        steps = [
            ("a click on u", click(UNITS_BUTTON_CENTRE), "001", number_1),
            ("a second click on u", click(UNITS_BUTTON_CENTRE), "002", number_2),
            ("a click on the units rod", click(UNITS_ROD_BEAD), "001", number_1),
            ("Ctrl+Z", lambda: xdotool("key", "ctrl+z"), "002", number_2),
            ("the + key", lambda: xdotool("key", "plus"), "Numero in base 11", number_11),
        ]
        for what, action, label, number in steps:
            mark = log.mark()
            action()
            wait_for(lambda: shown.named(label, pyatspi.ROLE_LABEL), f"the label {label!r} after {what}")
            log.wait_for(mark, [number], f"the number after {what}")
            # A refresh comes within 200 ms; a second, wrong, announcement
            # would come within a few more.
            time.sleep(1.5)
            heard = log.since(mark)
            check(heard.count(number) == 1, f"after {what} Orca says {number!r} once: {heard}")
            check(not [t for t in heard if t.startswith("Numero") and t != number],
                  f"after {what} no other number is said: {heard}")

        # Tab: the focus moves to the tens button, which in base 11 shows no
        # place name and is called by its rod. Every Orca says that.
        mark = log.mark()
        xdotool("key", "Tab")
        log.wait_for(mark, [TENS_DESCRIPTION], "the focused tens button's description")
        check(says(log.since(mark), focused_button("decine")),
              f"after Tab Orca says the tens button's name in base 11: {log.since(mark)}")

        # Back on "u": its own description, not a number said while it had
        # the focus.
        mark = log.mark()
        xdotool("key", "shift+Tab")
        log.wait_for(mark, [UNITS_DESCRIPTION], "the focused units button's description again")
        check(not [t for t in log.since(mark) if t.startswith("Numero")],
              f"after Shift+Tab no number is said: {log.since(mark)}")

        status = close_and_wait(velbo)
        check(status == 0, f"the program ends cleanly when its window is closed (status {status})")
    except AssertionError as error:
        check(False, str(error))
    finally:
        tear_down(velbo, orca, log, root)

    print("all passed" if not failures else "failed: " + ", ".join(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
