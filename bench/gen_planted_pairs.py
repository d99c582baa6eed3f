#!/usr/bin/env python3
"""Identifiers export with planted near-duplicates and known homonyms, for the
quality benchmark of `vimorel-cli pairs` (bench/pair_quality.py).

Families as in the workspace's generator (its name lists are reused): pupils
each followed by one or two guardians, the two parents of a child with first
names that do not begin alike. Then, for a share of guardians, a
second account of the same person under a sibling, its name written in one of
these forms: same (only the coarse keys agree), case, accents, ligature,
apostrophe, hyphen, space, particle, swap, typo (a letter replaced, dropped,
added, or two neighbours swapped), transliteration (Ä Ö Ü ß written AE OE UE
SS), sound (one sound spelt otherwise: o / au / eau, ph / f, c / k / qu, s / z
between vowels, y / i, a doubled letter), final (a silent final e, s, t, x or
d added; no e to a first name, which makes another one). The second account
keeps the e-mail, the telephone or the address of the first, each now and
then (sometimes none).
Last, known different people: a second guardian with the same names in
another family, with nothing else in common (homonyms); and for a share of
pupils, two guardians whose first names only begin alike (Stéphane and
Stéphanie, Abel and Axel), who share that pupil and nothing else (parents).

Writes OUT (Windows-1252, CR LF) and OUT.truth (tab-separated: kind, form,
identifier 1, identifier 2; kind "planted", "homonym" or "parents").

Usage: gen_planted_pairs.py --pupils N [--seed S] [--gen-export PATH] OUT
"""
import argparse
import importlib.util
import os
import random

FORMS = ["same", "case", "accents", "ligature", "apostrophe", "hyphen", "space", "particle", "swap", "typo",
         "transliteration", "sound", "final"]

# Names that carry what each form changes.
ACCENTED = ["KÄLIN", "GILLIÉRON", "MÜLLER", "LEFÈVRE", "BÉRARD", "CARRÉ", "JOSSÉ", "PÉREZ", "GRÉGOIRE", "NOËL"]
LIGATURED = ["DUCŒUR", "LŒUILLET", "BŒUF", "CŒURDEROY", "ŒHMICHEN"]
APOSTROPHED = ["N'DIAYE", "D'ALMEIDA", "L'HERMITE", "D'ARCY", "N'GUESSAN", "O'NEIL"]
PARTICLED = ["LE GALL", "LE GOFF", "DE LA TOUR", "DU BOIS", "LE BIHAN", "DA SILVA", "VAN DAMME", "DE SOUSA",
             "LE ROUX", "DEL PIERO"]
HYPHENED_FIRST = ["Jean-Pierre", "Marie-Claire", "Anne-Sophie", "Pierre-Yves", "Jean-Marc", "Marie-Christine"]
TRANSLITERATED = ["ÖZTÜRK", "HÄNNI", "SCHRÖDER", "BÖHM", "GRÜNEWALD", "JÄGER", "KRÄMER", "STRAßER", "WEIß",
                  "GROßMANN", "KÜNZLI", "MÖSCHLER"]
TRANSLITERATED_FIRST = ["Jürgen", "Günther", "Jörg", "Björn", "Käthe", "Götz"]
SOUNDED = ["SOLFÉRINO", "PHILIPPOT", "CAUSSADE", "KERVAREC", "ROSIER", "GUYOT", "BOISSEAU", "CORBINEAU",
           "TOPHINON", "MAZOYER", "CORNULIER", "QUÉMÉNEUR"]
SOUNDED_FIRST = ["Enio", "Raphaël", "Sophie", "Cyril", "Jocelyne", "Yannick", "Ophélie", "Mylène", "Carole"]
FINAL = ["AMOUR", "CHAPELAIN", "BOURDIN", "LEBRUN", "TOUTAIN", "MARCEAU", "RIGAL", "TANGUY"]
FINAL_FIRST = ["Amour", "Armand", "Gaël", "Loïc", "Marin", "Florian"]
# First names of two parents of one child that only begin alike.
ALIKE_PARENTS = [("Pierre-Antoine", "Pierre-Ronan"), ("Stéphane", "Stéphanie"), ("Abel", "Axel"),
                 ("Jean-Marc", "Jean-Luc"), ("Marie-Claire", "Marie-Anne"), ("Christian", "Christiane"),
                 ("Frédéric", "Frédérique"), ("Alain", "Aline"), ("Yves", "Yvette"), ("Gilles", "Gilberte"),
                 ("Daniel", "Danielle"), ("Louis", "Louise")]


def load_gen_export(path):
    found = importlib.util.spec_from_file_location("gen_export", path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def strip_accents(text):
    table = str.maketrans("ÀÂÄÉÈÊËÎÏÔÖÙÛÜÇàâäéèêëîïôöùûüç", "AAAEEEEIIOOUUUCaaaeeeeiioouuuc")
    return text.translate(table)


def typo(name, rnd):
    letters = [i for i, c in enumerate(name) if c.isalpha()]
    if len(letters) < 4:
        return name + ("E" if name.isupper() else "e")
    i = rnd.choice(letters[1:-1])
    kind = rnd.randrange(4)
    alphabet = "ABCDEFGHIJKLMNOPRSTUVZ" if name[i].isupper() else "abcdefghijklmnoprstuvz"
    if kind == 0:
        return name[:i] + rnd.choice([c for c in alphabet if c != name[i]]) + name[i + 1:]
    if kind == 1:
        return name[:i] + name[i + 1:]
    if kind == 2:
        return name[:i] + rnd.choice(alphabet) + name[i:]
    if name[i + 1].isalpha() and name[i + 1] != name[i]:
        return name[:i] + name[i + 1] + name[i] + name[i + 2:]
    return name[:i] + name[i + 1:]


def transliterate(name):
    for letter, letters in (("Ä", "AE"), ("Ö", "OE"), ("Ü", "UE"), ("ä", "ae"), ("ö", "oe"), ("ü", "ue"),
                            ("ß", "SS" if name.isupper() else "ss")):
        name = name.replace(letter, letters)
    return name


# One sound spelt otherwise: (pattern, replacement), on capitals; each keeps
# the sound key (core/search/pairs/sound_key.h) of the name.
SOUND_REWRITES = [(r"EAU$", "O"), (r"O$", "AU"), (r"O$", "EAU"), (r"(?<!E)AU", "O"), (r"PH", "F"), (r"F", "PH"),
                  (r"C(?=[AOU])", "K"), (r"QU", "K"), (r"K", "QU"), (r"(?<=[AEIOU])S(?=[AEIOU])", "Z"),
                  (r"Y", "I"), (r"(?<=[AEIOU])I(?=[AEOU])", "Y"), (r"(?<=[AEIOU])([LNRT])(?=[AEIOU])", r"\1\1"),
                  (r"([LNRTP])\1", r"\1")]


def sound_variant(name, rnd):
    import re
    upper = name.upper()
    made = set()
    for pattern, replacement in SOUND_REWRITES:
        for m in re.finditer(pattern, upper):
            variant = upper[:m.start()] + m.expand(replacement) + upper[m.end():]
            if variant != upper:
                made.add(variant)
    if not made:
        return name
    variant = rnd.choice(sorted(made))
    return variant if name.isupper() else variant.capitalize()


def final_variant(name, rnd, first_name):
    if name[-1].lower() in "estxd":
        return name
    # A first name and the same with an e are two people (Michel, Michèle).
    letter = rnd.choice("stxd" if first_name else "estxd")
    return name + (letter.upper() if name.isupper() else letter)


def particle_variant(last, rnd):
    words = last.split(" ")
    if rnd.random() < 0.5:
        return "".join(words)  # written together
    return " ".join(words[1:]) if words[0] != "DE" or words[1:2] != ["LA"] else words[-1]  # dropped


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--pupils", type=int, default=1000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--planted", type=float, default=0.02, help="share of families with a planted duplicate")
    ap.add_argument("--homonyms", type=float, default=0.01, help="share of families with a known homonym")
    ap.add_argument("--parents", type=float, default=0.01,
                    help="share of families whose two guardians' first names only begin alike")
    ap.add_argument("--gen-export", default=os.environ.get("GEN_EXPORT", "../shared/tools/gen_export.py"))
    ap.add_argument("out")
    args = ap.parse_args()
    gen = load_gen_export(args.gen_export)
    rnd = random.Random(args.seed)
    serial = iter(range(10 ** 9))

    def new_id(first, last):
        return ("%s.%s.%d" % (first.split("-")[0], last.replace(" ", ""), next(serial))).lower()

    def code():
        return "%08X" % rnd.getrandbits(32)

    def guardian_fields(first, last, gid):
        return {"first": first, "last": last, "id": gid, "code": code(),
                "email": gid + "@example.org", "phone": "06%08d" % rnd.randrange(10 ** 8),
                "address": "%d %s" % (rnd.randint(1, 120), rnd.choice(gen.STREETS)),
                "town": rnd.choice(gen.COMMUNES)}

    def special_last(form):
        return {"accents": ACCENTED, "ligature": LIGATURED, "apostrophe": APOSTROPHED,
                "particle": PARTICLED, "transliteration": TRANSLITERATED, "sound": SOUNDED,
                "final": FINAL}.get(form)

    def special_first(form):
        return {"transliteration": TRANSLITERATED_FIRST, "sound": SOUNDED_FIRST, "final": FINAL_FIRST}.get(form)

    rows = [gen.HEADER]
    truth = []

    def family(last, guardians):
        first = gen.first_name(rnd)
        pid = new_id(first, last)
        ids = [g["id"] for g in guardians] + ["", ""]
        rows.append(["0350000A", pid, code(), "Eleve", first, last, "01/01/2012", "5A", "", ids[0], ids[1],
                     "", "", "", ""])
        for g in guardians:
            rows.append(["0350000A", g["id"], g["code"], "Tuteur", g["first"], g["last"], "", "", "", "", "",
                         g["email"], g["phone"], g["address"], g["town"]])
        return pid

    for _ in range(args.pupils):
        roll = rnd.random()
        form = rnd.choice(FORMS) if roll < args.planted else None
        last = gen.surname(rnd)
        if form and special_last(form):
            last = rnd.choice(special_last(form))
        gfirst = gen.first_name(rnd)
        if form == "hyphen" or (form == "space" and rnd.random() < 0.5):
            gfirst = rnd.choice(HYPHENED_FIRST)
        # The sound and final forms change the first name a third of the time.
        on_first = form in ("sound", "final") and rnd.random() < 1 / 3
        if on_first or (form == "transliteration" and rnd.random() < 0.3):
            gfirst = rnd.choice(special_first(form))
        if on_first:
            last = gen.surname(rnd)
        g = guardian_fields(gfirst, last, new_id(gfirst, last))
        guardians = [g]
        alike = not form and args.planted + args.homonyms <= roll < args.planted + args.homonyms + args.parents
        if alike:
            gfirst, other = rnd.choice(ALIKE_PARENTS)
            g = guardian_fields(gfirst, last, new_id(gfirst, last))
            guardians = [g, guardian_fields(other, last, new_id(other, last))]
            truth.append(("parents", "parents", g["id"], guardians[1]["id"]))
        elif rnd.random() < 0.7:
            # The other parent: two parents of one child seldom share a first name.
            other = gen.first_name(rnd)
            while other.split("-")[0][:3] == gfirst.split("-")[0][:3]:
                other = gen.first_name(rnd)
            guardians.append(guardian_fields(other, last, new_id(other, last)))
        family(last, guardians)
        if form:
            vlast, vfirst = last, gfirst
            if form == "same":
                pass  # the same names again: only the coarse keys are needed
            elif form == "case":
                vlast = last.title() if rnd.random() < 0.5 else last.lower()
            elif form == "accents":
                vlast = strip_accents(last)
            elif form == "ligature":
                vlast = last.replace("Œ", "OE")
            elif form == "apostrophe":
                vlast = last.replace("'", "’")
            elif form == "hyphen":
                vfirst = gfirst.replace("-", "")
            elif form == "space":
                vlast, vfirst = (last.replace(" ", "\u00a0"), gfirst.replace("-", " ")) if " " in last or "-" in gfirst \
                    else (last + "\u00a0", gfirst)
                if "-" in gfirst:
                    vfirst = gfirst.replace("-", "\u00a0")
            elif form == "particle":
                vlast = particle_variant(last, rnd)
            elif form == "swap":
                vlast, vfirst = gfirst.upper(), last.title()
            elif form == "transliteration":
                vlast, vfirst = transliterate(last), transliterate(gfirst)
            elif form in ("sound", "final"):
                if form == "sound":
                    vfirst, vlast = (sound_variant(gfirst, rnd), last) if on_first else (gfirst, sound_variant(last, rnd))
                elif on_first:
                    vfirst = final_variant(gfirst, rnd, True)
                else:
                    vlast = final_variant(last, rnd, False)
            elif form == "typo":
                if rnd.random() < 0.5:
                    vlast = typo(last, rnd)
                else:
                    vfirst = typo(gfirst, rnd)
            dup = guardian_fields(vfirst, vlast, new_id(vfirst, vlast))
            kept = 0
            for field, share in (("email", 0.4), ("phone", 0.6), ("address", 0.6)):
                if rnd.random() < share:
                    dup[field] = g[field]
                    kept += 1
            if dup["address"] == g["address"]:
                dup["town"] = g["town"]
            family(vlast if form != "swap" else last, [dup])
            truth.append(("planted", form, g["id"], dup["id"]))
        elif roll < args.planted + args.homonyms:
            # Another person of the same names, in another family.
            other_last = gen.surname(rnd)
            h = guardian_fields(gfirst, last, new_id(gfirst, last))
            family(other_last, [h])
            truth.append(("homonym", "homonym", g["id"], h["id"]))

    with open(args.out, "wb") as f:
        f.write("".join(";".join(r) + "\r\n" for r in rows).encode("cp1252", "replace"))
    with open(args.out + ".truth", "w", encoding="utf-8") as f:
        for t in truth:
            f.write("\t".join(t) + "\n")


if __name__ == "__main__":
    main()
