#!/usr/bin/python3
"""manager_a11y_test.py LANGUAGE KAVRELMANAGER KAVREL_SIM

KavrelManager as a screen reader reads it, against a simulated module: the
lamps, switches, buttons and the module list with their roles, names and
states; then an operator path by accessible actions alone: choose the module,
read its lamps, switch an output and see its state change, hear a lamp that
changes."""
import os
import subprocess
import sys
import tempfile
from pathlib import Path

import pyatspi

from a11y import (act, actions, check, children, describe, describe_tree, find, find_application,
                  has, language_environment, one, run_cases, wait_for)

TEXTS = {
    "it": {"no module": "- Nessun Kavrel -", "list": "Kavrel",
           "buttons": {"Avvia/interrompi": "Avvia/interrompi il controllo dello stato degli ingressi",
                       "Aggiungi": "Aggiungi un nuovo dispositivo Kavrel",
                       "Rimuovi": "Rimuovi un dispositivo Kavrel",
                       "Modifica": "Cambia le impostazioni per il Kavrel selezionato",
                       "About": "About Kavrel Manager"},
           "switch": "Imposta lo stato dell' uscita 2", "title": "Kavrel Manager - Running",
           "alert": ("Attenzione", "Il Kavrel non risponde!")},
    "en": {"no module": "- No Kavrel -", "list": "Kavrel",
           "buttons": {"Start/stop": "Start/stop watching the state of the inputs",
                       "Add": "Add a new Kavrel device",
                       "Remove": "Remove a Kavrel device",
                       "Edit": "Change the settings of the selected Kavrel",
                       "About": "About Kavrel Manager"},
           "switch": "Set the state of output 2", "title": "Kavrel Manager - Running",
           "alert": ("Warning", "The Kavrel does not answer!")},
}

INPUTS = ["Pompa", "Luce", "Porta", "Allarme", "Cancello"]
OUTPUTS = ["Sirena", "Faro", "Valvola", "Motore", "Riserva"]
PORT = 2101


def module_list_file(folder):
    lines = ["Serra", "127.0.0.1", str(PORT), *INPUTS, *OUTPUTS, "500", ""]
    settings = Path(folder) / "settings"
    settings.mkdir()
    (settings / "devices.txt").write_bytes("".join(line + "\r\n" for line in lines).encode("cp1252"))


def lamp_states(frame, names):
    out = {}
    for name in names:
        lamp = one(frame, "check box", name)
        out[name] = ("?" if has(lamp, pyatspi.STATE_INDETERMINATE)
                     else "1" if has(lamp, pyatspi.STATE_CHECKED) else "0")
    return "".join(out[n] for n in names)


def manager_is_read_and_driven(language):
    texts = TEXTS[language]
    manager, simulator = (os.path.abspath(p) for p in sys.argv[2:4])
    with tempfile.TemporaryDirectory() as folder:
        module_list_file(folder)
        sim = subprocess.Popen([simulator, "--port", str(PORT), "--inputs", "10100", "--outputs", "01000"],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        app = None
        try:
            check("listening" in sim.stdout.readline(), "the simulated module did not start")
            app = subprocess.Popen([manager], cwd=folder, env=language_environment(language))
            application = find_application("KavrelManager", app)
            frame = wait_for("the console window",
                             lambda: next((w for w in children(application)
                                           if w.name.startswith("Kavrel Manager")), None))

            # The tree before any module is chosen.
            unknown_inputs = [f"INPUT {n}" for n in range(1, 6)]
            unknown_outputs = [f"OUTPUT {n}" for n in range(1, 6)]
            for name in unknown_inputs:
                lamp = one(frame, "check box", name)
                check(has(lamp, pyatspi.STATE_READ_ONLY) and has(lamp, pyatspi.STATE_INDETERMINATE)
                      and not has(lamp, pyatspi.STATE_CHECKED), f"unknown input lamp: {describe(lamp)}")
                check(actions(lamp) == [], f"an input lamp offers actions: {actions(lamp)}")
            for name in unknown_outputs:
                switch = one(frame, "check box", name)
                check(not has(switch, pyatspi.STATE_READ_ONLY) and "Toggle" in actions(switch),
                      f"an output is no switch: {describe(switch)} {actions(switch)}")
            for name, description in texts["buttons"].items():
                button = one(frame, "push button", name)
                check(button.description == description,
                      f"button {name!r} is described as {button.description!r}")
                check("Press" in actions(button), f"button {name!r} cannot be pressed")
            switch2 = one(frame, "check box", "OUTPUT 2")
            check(switch2.description == texts["switch"], f"switch described as {switch2.description!r}")
            modules = one(frame, "combo box", texts["list"])
            check([c.name for c in children(modules)] == [texts["no module"], "Serra"],
                  f"module list entries: {[c.name for c in children(modules)]}")
            check(not find(frame, "image", ""), "pictures left as unnamed images" + describe_tree(frame))
            bare = [describe(a) for a in find(frame) if not a.name and (
                actions(a) or has(a, pyatspi.STATE_FOCUSABLE)) and a.getRoleName() != "frame"]
            check(not bare, f"controls without a name: {bare}")

            # Choose the module: the lamps take its labels and its states.
            events = []
            listener = lambda event: events.append((event.source.name, event.type, event.detail1))
            pyatspi.Registry.registerEventListener(listener, "object:state-changed")
            act(children(modules)[1], "Press")
            wait_for("the module's lamps", lambda: lamp_states(frame, INPUTS) == "10100")
            wait_for("the module's switches", lambda: lamp_states(frame, OUTPUTS) == "01000")
            check(frame.name == texts["title"], f"window title {frame.name!r}")

            # Switch output 1 on by its action; the module has it on.
            act(one(frame, "check box", OUTPUTS[0]), "Toggle")
            wait_for("output 1 switched on", lambda: lamp_states(frame, OUTPUTS) == "11000")
            sim.stdin.write("status\n")
            sim.stdin.flush()
            status = sim.stdout.readline()
            check("outputs 11000" in status, f"the module reports {status!r}")

            # An input that changes at the module is announced.
            sim.stdin.write("inputs 00101\n")
            sim.stdin.flush()
            wait_for("the lamps to follow the module", lambda: lamp_states(frame, INPUTS) == "00101")
            wait_for("a state-changed event of lamp Pompa",
                     lambda: any(n == INPUTS[0] and t.endswith(":checked") and d == 0
                                 for n, t, d in events))
            check(any(n == OUTPUTS[0] and t.endswith(":checked") and d == 1 for n, t, d in events),
                  f"no checked event of the switched output: {events}")
            pyatspi.Registry.deregisterEventListener(listener, "object:state-changed")

            # The module falls silent: the warning is an alert, closed by its button.
            sim.stdin.write("mode silent\n")
            sim.stdin.flush()
            title, text = texts["alert"]
            alert = wait_for("the warning about the silent module", lambda: next(
                (w for w in children(application) if w.getRoleName() == "alert"), None), timeout=90)
            check((alert.name, alert.description) == (title, text),
                  f"alert reads {alert.name!r}: {alert.description!r}")
            act(one(alert, "push button", "OK"), "Press")
            wait_for("the alert to close", lambda: not any(
                w.getRoleName() == "alert" and has(w, pyatspi.STATE_SHOWING)
                for w in children(application)))
        finally:
            if app is not None:
                app.terminate()
                app.wait(10)
            sim.terminate()
            sim.wait(10)


if __name__ == "__main__":
    sys.exit(run_cases([("manager read and driven through AT-SPI", manager_is_read_and_driven)],
                       sys.argv))
