#!/usr/bin/python3
"""The program driven as a screen reader drives it, through AT-SPI.

Run by atspi_test.sh, which starts the display, the buses and the program.
Every control is found by its role and its French accessible name, pressed
through its Action interface, read through its Text or Table interface; what
is read is compared with what vimorel-cli writes for the same file.

    atspi_test.py VIMOREL_CLI EXPORT
"""

import csv
import io
import os
import subprocess
import sys
import threading
import time
import traceback

import pyatspi

OVERALL_SECONDS = 90  # the whole run; each wait has its own, shorter bound
WAIT_SECONDS = 20

MAIN_TITLE = "Recherche des doublons dans l'ENT"
WIDER_TITLE = "Recherche élargie des doublons"
# The wider list's columns, in this order.
PAIR_COLUMNS = ["Force", "Groupe", "Raisons", "Preuves", "Rapport", "Nom 1", "Prénom 1", "Nom 2",
                "Prénom 2", "Décision"]
# vimorel-cli pairs' columns that the list shows, by the list's column.
PAIR_CLI_COLUMNS = ["force", "groupe", "raisons", "preuves", "rapport", "nom 1", "prénom 1", "nom 2",
                    "prénom 2", "décision"]


class Failure(Exception):
    pass


def step(text):
    print("--", text, flush=True)


def wait_for(what, probe, seconds=WAIT_SECONDS):
    """probe's first true value, polled; a Failure naming what after the bound."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            value = probe()
        except Exception:  # an object gone while read: read again
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"{what} : introuvable après {seconds} s")
        time.sleep(0.1)


def find(root, role, name, what=None):
    """The descendant of that role and name (the first, depth first)."""
    return wait_for(what or f"« {name} » ({role})",
                    lambda: pyatspi.findDescendant(
                        root, lambda a: a is not None and a.getRole() == role and a.name == name))


def press(control):
    # As a user would: once the control shows and can be used.
    wait_for(f"« {control.name} » affiché et actif", lambda: all(
        control.getState().contains(state) for state in (pyatspi.STATE_SHOWING, pyatspi.STATE_ENABLED)))
    action = control.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        raise Failure(f"« {control.name} » n'a pas d'action Press (actions : {names})")
    if not action.doAction(names.index("Press")):
        raise Failure(f"« {control.name} » : l'action Press a échoué")


def text_of(control):
    text = control.queryText()
    return text.getText(0, text.characterCount)


def cell(table, row, column):
    return table.queryTable().getAccessibleAt(row, column).name


def expect(what, got, wanted):
    if got != wanted:
        raise Failure(f"{what} : lu {got!r}, attendu {wanted!r}")


def cli(vimorel_cli, *arguments):
    return subprocess.run([vimorel_cli, *arguments], check=True, capture_output=True, timeout=30,
                          encoding="utf-8").stdout.lstrip("\ufeff")


def application():
    desktop = pyatspi.Registry.getDesktop(0)

    def probe():
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.getRole() == pyatspi.ROLE_APPLICATION and app.name == "Vimorel":
                return app
        return None
    return wait_for("l'application « Vimorel » sur le bus d'accessibilité", probe)


def top_window(app, name, what):
    def probe():
        for i in range(app.childCount):
            window = app.getChildAtIndex(i)
            if window is not None and window.name == name and window.getRole() == pyatspi.ROLE_FRAME:
                return window
        return None
    return wait_for(what, probe)


# The roles of what a user reads or acts on; a view's own scroll bars,
# headers and cells, and the splitters' handles, are not among them.
CONTROL_ROLES = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
                 pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_TABLE,
                 pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_LIST, pyatspi.ROLE_COMBO_BOX,
                 pyatspi.ROLE_PROGRESS_BAR, pyatspi.ROLE_SLIDER, pyatspi.ROLE_SPIN_BUTTON,
                 pyatspi.ROLE_PAGE_TAB}


def check_names(window):
    """Every control of the window has a name (hidden ones too: they show later)."""
    nameless = []

    def walk(accessible, path):
        if accessible is None:
            return
        role = accessible.getRole()
        here = f"{path} > {accessible.getRoleName()}" + (f" « {accessible.name} »" if accessible.name else "")
        if role in CONTROL_ROLES and not accessible.name.strip():
            nameless.append(here)
        if role not in (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_LIST):
            for i in range(accessible.childCount):
                walk(accessible.getChildAtIndex(i), here)
    walk(window, f"« {window.name} »")
    if nameless:
        raise Failure("contrôles sans nom accessible : " + " ; ".join(nameless))


def load(app, main, export):
    step("Chargement de l'exemple par le dialogue d'ouverture")
    press(find(main, pyatspi.ROLE_PUSH_BUTTON, "Charger le fichier des identifants ENT"))
    dialog = wait_for("le dialogue d'ouverture « Ouvrir »", lambda: pyatspi.findDescendant(
        app, lambda a: a is not None and a.getRole() == pyatspi.ROLE_DIALOG))
    field = find(dialog, pyatspi.ROLE_TEXT, "Nom de fichier :")
    if not field.queryEditableText().setTextContents(export):
        raise Failure("le champ « Nom de fichier : » refuse le chemin de l'exemple")
    press(find(dialog, pyatspi.ROLE_PUSH_BUTTON, "Ouvrir"))


def check_main_window(main, vimorel_cli, export):
    grid = find(main, pyatspi.ROLE_TABLE, "Tableau des comptes")
    table = list(csv.reader(io.StringIO(cli(vimorel_cli, "table", "--format", "csv", export)), delimiter=";"))
    wait_for("le tableau chargé", lambda: grid.queryTable().nRows == len(table))
    step("Quelques cellules du « Tableau des comptes »")
    expect("colonnes du tableau", grid.queryTable().nColumns, len(table[0]))
    for row, column in [(0, 1), (0, 6), (1, 2), (1, 6), (len(table) // 2, 5), (len(table) - 1, 2),
                        (len(table) - 1, len(table[0]) - 1)]:
        expect(f"cellule ({row}, {column}) du tableau", cell(grid, row, column), table[row][column])

    step("Recherche des doublons")
    press(find(main, pyatspi.ROLE_PUSH_BUTTON, "Recherche des doublons"))
    report = find(main, pyatspi.ROLE_TEXT, "Rapport des doublons")
    # vimorel-cli's report: the window's, then its count on a last line of its own.
    lines = cli(vimorel_cli, "report", "--encoding", "utf-8", export).split("\n")
    wanted = "\n".join(lines[:-2])
    caption, pairs = lines[-2].rsplit(" ", 1)
    expect("la dernière ligne de vimorel-cli report", caption, "Nombre de doublons possibles :")
    got = wait_for("le texte du « Rapport des doublons »", lambda: text_of(report))
    # The report's paragraphs end with a line break, its lines inside one with a line separator.
    expect("le « Rapport des doublons »", got.replace("\u2028", "\n"), wanted)
    find(main, pyatspi.ROLE_LABEL, caption)
    count = wait_for("le nombre de doublons", lambda: pyatspi.findDescendant(
        main, lambda a: a is not None and a.getRole() == pyatspi.ROLE_LABEL and
        a.description == "Nombre de doublons possibles"))
    expect("le nombre de doublons possibles", count.name.strip(), pairs)


def check_wider_window(app, main, vimorel_cli, export):
    step("Recherche élargie")
    press(find(main, pyatspi.ROLE_PUSH_BUTTON, "Recherche élargie"))
    window = top_window(app, WIDER_TITLE, f"la fenêtre « {WIDER_TITLE} »")
    pair_list = find(window, pyatspi.ROLE_TABLE, "Paires probables")
    listed = list(csv.DictReader(io.StringIO(cli(vimorel_cli, "pairs", export)), delimiter=";"))
    table = pair_list.queryTable()
    wait_for("les paires de la liste", lambda: table.nRows == len(listed))

    check_names(window)

    step("En-têtes et cellules de « Paires probables »")
    expect("colonnes de la liste", table.nColumns, len(PAIR_COLUMNS))
    headers = [table.getColumnHeader(c).name for c in range(table.nColumns)]
    expect("en-têtes de la liste", headers, PAIR_COLUMNS)
    for row, pair in enumerate(listed):
        got = [cell(pair_list, row, c) for c in range(table.nColumns)]
        expect(f"ligne {row} de la liste", got, [pair[c] for c in PAIR_CLI_COLUMNS])

    def count_text(decided):
        strengths = [sum(1 for pair in listed if pair["force"] == force) for force in ("fort", "moyen", "faible")]
        return "{} paires : {} fort, {} moyen, {} faible — {} décidées".format(len(listed), *strengths, decided)
    find(window, pyatspi.ROLE_LABEL, count_text(0), f"le compte « {count_text(0)} »")

    step("La « Comparaison des deux comptes » de la première paire")
    # Its caption bears the same name: the view is the one whose text is more than the name.
    comparison = wait_for("la « Comparaison des deux comptes » lisible par son texte",
                          lambda: pyatspi.findDescendant(window, lambda a: a is not None and
                                                         a.name == "Comparaison des deux comptes" and
                                                         "Text" in pyatspi.listInterfaces(a) and
                                                         text_of(a).strip() not in ("", a.name)))
    shown = text_of(comparison)
    for column in ["identifiant 1", "identifiant 2", "nom 1", "nom 2"]:
        if listed[0][column] not in shown:
            raise Failure(f"la comparaison ne montre pas « {listed[0][column]} » ({column} de la première paire)")

    step("Une ligne choisie, « Doublon »")
    decision = PAIR_COLUMNS.index("Décision")
    row = next((r for r in range(1, table.nRows) if not cell(pair_list, r, decision)), None)
    if row is None:
        raise Failure("aucune paire sans décision après la première")
    for selected in table.getSelectedRows():
        table.removeRowSelection(selected)
    if not table.addRowSelection(row):
        raise Failure(f"la ligne {row} de la liste ne se sélectionne pas")
    expect("lignes sélectionnées", list(table.getSelectedRows()), [row])
    press(find(window, pyatspi.ROLE_PUSH_BUTTON, "Doublon"))
    wait_for(f"« doublon » dans la cellule « Décision » de la ligne {row}",
             lambda: cell(pair_list, row, decision) == "doublon")
    others = [r for r in range(table.nRows) if r != row and cell(pair_list, r, decision)]
    expect("autres paires décidées", others, [])
    find(window, pyatspi.ROLE_LABEL, count_text(1), f"le compte « {count_text(1)} »")
    # The selection then moves to the next pair without a decision.
    following = next((r for r in range(row + 1, table.nRows) if not cell(pair_list, r, decision)), None)
    if following is not None:
        wait_for(f"la sélection passée à la ligne {following}",
                 lambda: list(table.getSelectedRows()) == [following])


def main():
    vimorel_cli, export = sys.argv[1:3]

    # A thread, not an alarm: a call blocked on the bus holds the main thread, not this one.
    def overall_timeout():
        print(f"ÉCHEC : le test dépasse {OVERALL_SECONDS} s", flush=True)
        os._exit(1)
    watchdog = threading.Timer(OVERALL_SECONDS, overall_timeout)
    watchdog.daemon = True
    watchdog.start()
    try:
        step("L'application et sa fenêtre")
        app = application()
        # Read every property afresh: what is read must be what the program shows now.
        app.set_cache_mask(0)
        main_window = top_window(app, MAIN_TITLE, f"la fenêtre principale « {MAIN_TITLE} »")
        check_names(main_window)
        load(app, main_window, export)
        check_main_window(main_window, vimorel_cli, export)
        check_wider_window(app, main_window, vimorel_cli, export)
    except Failure as failure:
        print(f"ÉCHEC : {failure}", flush=True)
        return 1
    except Exception:  # a call refused by the bus or by vimorel-cli
        traceback.print_exc()
        print("ÉCHEC : erreur inattendue (ci-dessus)", flush=True)
        return 1
    print("Le programme se lit et se conduit par AT-SPI.", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
