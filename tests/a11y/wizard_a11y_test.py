#!/usr/bin/python3
"""wizard_a11y_test.py LANGUAGE OSTRIMDEVICEWIZ ADDP_SIM

OstrimDeviceWiz as a screen reader reads it, against a simulated device:
only the page shown is in the tree, named after its title; the device table
with its named columns; each address field as one text named after its label
holding the whole address; then an operator path by accessible actions alone:
pick the device, choose a fixed address, type it, reach the end."""
import os
import subprocess
import sys

import pyatspi

from a11y import (act, check, children, describe, describe_tree, find, find_application, has,
                  language_environment, one, run_cases, text_of, wait_for)

TEXTS = {
    "it": {"caption": "Configurazione guidata Ostrim Ethernet Device ",
           "titles": ["Benvenuti alla configurazione guidata per dispositivi LAN Ostrim",
                      "Selezionare il dispositivo", "Configurare le impostazioni di rete",
                      "Verifica della Configurazione", "Salvataggio della configurazione",
                      "Configurazione del dispositivo completata"],
           "next": "Avanti >", "back": "< Indietro", "finish": "Fine", "cancel": "Annulla",
           "table": "Dispositivi trovati", "columns": ["Indirizzo IP", "MAC Address", "Nome", "Prodotto"],
           "fixed": "Utilizzare i seguenti settaggi IP",
           "fields": ["Indirizzo IP", "Subnet Mask", "Gateway Predefinito"],
           "report": "Rapporto di configurazione"},
    "en": {"caption": "Ostrim Ethernet Device Setup Wizard ",
           "titles": ["Welcome to the setup wizard for Ostrim LAN devices", "Select the device",
                      "Configure the network settings", "Configuration Check",
                      "Saving the configuration", "Device configuration complete"],
           "next": "Next >", "back": "< Back", "finish": "Finish", "cancel": "Cancel",
           "table": "Devices found", "columns": ["IP Address", "MAC Address", "Name", "Product"],
           "fixed": "Use the following IP settings",
           "fields": ["IP Address", "Subnet Mask", "Default Gateway"],
           "report": "Configuration report"},
}

DEVICE = ("mac=02:00:00:00:00:17,ip=192.0.2.17,mask=255.255.255.0,gw=192.0.2.1,dhcp=on,"
          "name=Serra,product=Ostrim LAN Device")
NEW = ["192.0.2.77", "255.255.255.0", "192.0.2.254"]


def pages_shown(sheet):
    """The page panels in the tree (there must be one, the current one)."""
    return [acc for acc in find(sheet, "panel", showing=False)
            if acc.parent is not None and acc.parent.getRoleName() == "layered pane"]


def on_page(sheet, title):
    pages = pages_shown(sheet)
    return len(pages) == 1 and pages[0].name == title and pages[0]


def wizard_is_read_and_driven(language):
    texts = TEXTS[language]
    wizard, simulator = (os.path.abspath(p) for p in sys.argv[2:4])
    sim = subprocess.Popen([simulator, "--device", DEVICE, "--restart-silence", "300"],
                           stdout=subprocess.DEVNULL)
    app = subprocess.Popen([wizard], env=language_environment(language))
    try:
        application = find_application("OstrimDeviceWiz", app)
        sheet = wait_for("the wizard", lambda: next(
            (w for w in children(application) if w.name == texts["caption"]), None))
        titles = texts["titles"]
        wait_for("the welcome page alone", lambda: on_page(sheet, titles[0]))
        for name in ("next", "back", "cancel"):
            one(sheet, "push button", texts[name])

        act(one(sheet, "push button", texts["next"]), "Press")
        page = wait_for("the discovery page alone", lambda: on_page(sheet, titles[1]))
        table = one(page, "tree", texts["table"])
        columns = [table.queryTable().getColumnDescription(c) or
                   table.queryTable().getColumnHeader(c).name for c in range(4)]
        check(columns == texts["columns"], f"columns read {columns}")
        wait_for("the simulated device in the table",
                 lambda: table.queryTable().nRows >= 1 and
                 table.queryTable().getAccessibleAt(0, 1).name == "02:00:00:00:00:17")
        table.queryTable().addRowSelection(0)
        next_button = one(sheet, "push button", texts["next"])
        wait_for("Next offered for the chosen device",
                 lambda: next_button.getState().contains(pyatspi.STATE_ENABLED))
        act(next_button, "Press")

        page = wait_for("the network page alone", lambda: on_page(sheet, titles[2]))
        act(one(page, "radio button", texts["fixed"]), "Toggle")
        fields = [one(page, "text", name) for name in texts["fields"]]
        check(text_of(fields[0]) == "192.0.2.17", f"address field reads {text_of(fields[0])!r}")
        for field, value in zip(fields, NEW):
            check(has(field, pyatspi.STATE_EDITABLE), f"not editable: {describe(field)}")
            check(field.childCount == 0, f"{field.name} is more than one object")
            field.queryEditableText().setTextContents(value)
        wait_for("the typed addresses", lambda: [text_of(f) for f in fields] == NEW)
        check(not find(page, "text", ""), "nameless text fields:" + describe_tree(page))
        act(one(sheet, "push button", texts["next"]), "Press")

        page = wait_for("the summary page alone", lambda: on_page(sheet, titles[3]))
        report = one(page, "text", texts["report"])
        check(all(value in text_of(report) for value in NEW), f"report: {text_of(report)!r}")
        act(one(sheet, "push button", texts["next"]), "Press")

        wait_for("the last page alone", lambda: on_page(sheet, titles[5]), timeout=60)
        act(one(sheet, "push button", texts["finish"]), "Press")
        wait_for("the wizard to end", lambda: app.poll() is not None)
        check(app.returncode == 0, f"the wizard ended with {app.returncode}")
    finally:
        if app.poll() is None:
            app.terminate()
            app.wait(10)
        sim.terminate()
        sim.wait(10)


if __name__ == "__main__":
    sys.exit(run_cases([("wizard read and driven through AT-SPI", wizard_is_read_and_driven)],
                       sys.argv))
