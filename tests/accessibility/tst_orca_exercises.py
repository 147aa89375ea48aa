#!/usr/bin/python3
"""What a real screen reader says of the exercises: Orca itself, as in
tst_orca.py, with the real window driven through the X server. The task,
a wrong check's feedback, a right check's feedback and the round's end
are each said once: Orca 48 from the announcement, Orca 43 from the
focused control's new description.

The settings file asks for "Mostra il numero" tasks at level 1, three to
a round; argv[1] is the program; the test runs inside tests/with-x11.sh
and tests/accessibility/with-atspi.sh.
"""
import os
import re
import subprocess
import sys
import tempfile
import time

from tst_atspi import check, close_and_wait, failures, wait_for, xdotool
from tst_orca import OrcaLog, focused_button, orca_version, private_orca_home, says, tear_down

TASK = re.compile(r"Esercizio (\d) di 3\. Mostra il numero (\d)")


def heard_once(log, mark, text, what):
    """Waits for Orca to say `text` after `mark`, then long enough for a
    second saying to come, and checks that it came once."""
    log.wait_for(mark, [text], what)
    time.sleep(1.5)
    heard = log.since(mark)
    check(heard.count(text) == 1, f"Orca says {what} once: {heard}")


def main():
    program = sys.argv[1]
    print(f"Orca {'.'.join(map(str, orca_version()))}")
    root = tempfile.mkdtemp(prefix="velbo-orca-exercises-")
    env = private_orca_home(root)
    config = os.path.join(env["XDG_CONFIG_HOME"], "velbo")
    os.makedirs(config)
    with open(os.path.join(config, "velbo.conf"), "w") as conf:
        conf.write("[Exercises]\nKinds=show\nLevel=1\nTasks=3\n")
    log = OrcaLog(os.path.join(root, "orca.log"))
    orca = subprocess.Popen(["orca", "--debug-file", log.path, "-u", os.path.join(root, "orca-prefs")],
                            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=open(os.path.join(root, "orca.err"), "w"))
    velbo = None
    try:
        log.wait_for(0, ["Screen reader on"], "that it is on", timeout=60)
        mark = log.mark()
        velbo = subprocess.Popen([program], cwd=os.path.dirname(program),
                                 env=dict(env, PATH=os.environ.get("PATH", "")))
        wait_for(lambda: says(log.since(mark), focused_button("u")), "Orca to say the focused u",
                 timeout=30)
        wait_for(lambda: xdotool("search", "--onlyvisible", "--pid", str(velbo.pid),
                                 "--name", "^Velbo$"), "Velbo's window")
        # The first refresh, which says nothing, before the exercises.
        time.sleep(1)

        for number in (1, 2, 3):
            mark = log.mark()
            if number == 1:
                xdotool("key", "ctrl+e")
            else:
                xdotool("key", "space")  # "Avanti", which has the focus
            task = wait_for(lambda: [m for m in map(TASK.fullmatch, log.since(mark)) if m],
                            f"Orca to say task {number}")[0]
            check(int(task.group(1)) == number, f"the task said is number {number}: {task.group(0)}")
            time.sleep(1.5)
            check(log.since(mark).count(task.group(0)) == 1,
                  f"Orca says the task once: {log.since(mark)}")
            beads = int(task.group(2))

            if number == 1:
                # Checked on the empty abacus: wrong, and where.
                mark = log.mark()
                xdotool("key", "ctrl+Return")
                need = "ne serve 1" if beads == 1 else f"ne servono {beads}"
                heard_once(log, mark, f"Non ancora. Sulle unità non ci sono palline, {need}",
                           "the wrong check's feedback")

            for _ in range(beads):
                xdotool("key", "space")  # on "u", which has the focus
                time.sleep(0.3)
            mark = log.mark()
            xdotool("key", "ctrl+Return")
            heard_once(log, mark, f"Giusto! Il numero è {beads}", "the right check's feedback")

        mark = log.mark()
        xdotool("key", "space")
        heard_once(log, mark, "Hai finito: 2 su 3 al primo tentativo", "the round's end")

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
