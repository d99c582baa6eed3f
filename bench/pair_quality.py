#!/usr/bin/env python3
"""Quality of `vimorel-cli pairs` against the window's report, on an export
written by bench/gen_planted_pairs.py (its OUT.truth beside it): the share of
planted pairs found, by form and overall, the share of « fort » pairs that
are planted ones, the known different people (homonyms, parents of one
child) listed and listed as « fort », and the pairs per strength.

Usage: pair_quality.py VIMOREL_CLI EXPORT
"""
import collections
import subprocess
import sys


def main():
    cli, export = sys.argv[1], sys.argv[2]
    truth = [line.rstrip("\n").split("\t") for line in open(export + ".truth", encoding="utf-8")]
    planted = {frozenset((a, b)): form for kind, form, a, b in truth if kind == "planted"}
    # Known different people: homonyms, and two parents of one child.
    different = {kind: {frozenset((a, b)) for k, _, a, b in truth if k == kind} for kind in ("homonym", "parents")}
    homonyms = different["homonym"]

    out = subprocess.run([cli, "pairs", export], check=True, capture_output=True).stdout.decode("utf-8-sig")
    lines = out.rstrip("\r\n").split("\r\n")
    header = lines[0].split(";")
    i1, i2, force = header.index("identifiant 1"), header.index("identifiant 2"), header.index("force")
    listed = {}
    for line in lines[1:]:
        cells = line.split(";")  # the generated cells hold no ";" nor quotes
        listed[frozenset((cells[i1], cells[i2]))] = cells[force]

    # The report's lines name their row by its activation code (column 3).
    code_to_id = {}
    for row in open(export, encoding="cp1252", newline="").read().split("\r\n")[1:]:
        cells = row.split(";")
        if len(cells) > 3 and cells[3] == "Tuteur":
            code_to_id[cells[2]] = cells[1]
    report = subprocess.run([cli, "report", export], check=True, capture_output=True).stdout.decode("utf-8")
    entries = report.split("\n\n")
    in_report = set()
    for entry in entries:
        rows = [l for l in entry.split("\n") if " --- " in l]
        if len(rows) == 2:
            codes = [r.split("--- ")[5] for r in rows]
            in_report.add(frozenset(code_to_id.get(c, c) for c in codes))

    def shares(found):
        by_form = collections.Counter(planted.values())
        hit = collections.Counter(form for pair, form in planted.items() if pair in found)
        return {form: (hit[form], by_form[form]) for form in sorted(by_form)}, sum(hit.values())

    strengths = collections.Counter(listed.values())
    fort = [pair for pair, s in listed.items() if s == "fort"]
    print(f"{export}: {len(planted)} planted pairs, {len(homonyms)} known homonym pairs")
    for name, found in (("pairs", listed), ("report", in_report)):
        per_form, total = shares(found)
        forms = ", ".join(f"{form} {h}/{n} ({100 * h / n:.0f} %)" for form, (h, n) in per_form.items())
        print(f"  {name}: found {total}/{len(planted)} ({100 * total / max(1, len(planted)):.1f} %); {forms}")
    print(f"  pairs per strength: fort {strengths['fort']}, moyen {strengths['moyen']}, faible {strengths['faible']}"
          f"; report: {len(in_report)} pairs")
    planted_fort = sum(1 for pair in fort if pair in planted)
    print(f"  « fort » pairs that are planted: {planted_fort}/{len(fort)} ({100 * planted_fort / max(1, len(fort)):.1f} %)")
    for kind, name in (("homonym", "known homonyms"), ("parents", "parents whose first names begin alike")):
        known = different[kind]
        print(f"  {name} listed: {sum(1 for h in known if h in listed)}/{len(known)}, "
              f"as « fort »: {sum(1 for h in known if listed.get(h) == 'fort')}")


if __name__ == "__main__":
    main()
