#!/usr/bin/env python3
"""Writes the fuzzers' seed corpora into fuzz/corpus (run again after a change):

  load/       a small identifiers export in each encoding (Windows-1252, UTF-16 LE
              with its mark, UTF-8 with and without its mark), each line-end style
              (CR LF, LF, CR) and each separator (; , : TAB, none), and a few edge
              cases of the import
  output/     bytes that the output-format fuzzer reads as a table and a report
  collation/  pairs and triples of names that the sort order must tell apart
  pairs/      bytes that the wider search's fuzzer reads as choices of lines and
              cells: fixed random draws of several lengths
  journal/    decisions journals: whole, cut short, with damaged lines
"""
import itertools
import pathlib
import random

HERE = pathlib.Path(__file__).resolve().parent / "corpus"

# Pupils each followed by their guardians; a teacher; siblings who share a
# guardian; a third guardian; a guardian without an activation code; a guardian
# entered twice under another spelling; names with accents, Œ and ’.
EXPORT = [
    ["Structure", "Identifiant", "Code d'activation", "Profil", "Prénom", "Nom", "Date de naissance",
     "Classe", "Fonction", "Identifiant tuteur 1", "Identifiant tuteur 2", "Courriel", "Téléphone",
     "Adresse", "Commune"],
    ["0350042A", "lucas.dupont", "3F2A9C1B", "Eleve", "Lucas", "DUPONT", "12/03/2012", "5A", "",
     "jp.dupont", "marie.dupont", "", "", "", ""],
    ["0350042A", "jp.dupont", "A1B2C3D4", "Tuteur", "Jean-Pierre", "DUPONT", "", "", "", "", "",
     "jp.dupont@example.org", "0601020304", "12 rue de l’Œuvre", "Rennes"],
    ["0350042A", "marie.dupont", "9D8E7F60", "Tuteur", "Marie", "DUPONT", "", "", "", "", "", "", "",
     "12 rue de l’Œuvre", "Rennes"],
    ["0350042A", "sophie.bernard", "C4647159", "Enseignant", "Sophie", "BERNARD", "", "", "Professeur",
     "", "", "", "", "", ""],
    ["0350042A", "emma.dupont", "18072E8C", "Eleve", "Emma", "DUPONT", "04/09/2014", "6C", "",
     "jp.dupond", "marie.dupont", "", "", "", ""],
    ["0350042A", "jp.dupond", "77AB12CD", "Tuteur", "Jean Pierre", "DUPOND", "", "", "", "", "", "", "",
     "12 rue de l’Œuvre", "Rennes"],
    ["0350042A", "marie.dupont", "5E6F7A8B", "Tuteur", "Marie", "DUPONT", "", "", "", "", "", "", "", "",
     "Rennes"],
    ["0350042A", "chloe.martin", "0B1C2D3E", "Eleve", "Chloé", "MARTIN", "21/11/2011", "4B", "",
     "helene.martin", "paul.martin", "", "", "", ""],
    ["0350042A", "helene.martin", "F00DBABE", "Tuteur", "Hélène", "MARTIN", "", "", "", "", "", "", "",
     "3 place de l'Église", "Vitré"],
    ["0350042A", "paul.martin", "4A5B6C7D", "Tuteur", "Paul", "MARTIN", "", "", "", "", "", "", "", "",
     "Vitré"],
    ["0350042A", "gerard.martin", "8E9FA0B1", "Tuteur", "Gérard", "MARTIN", "", "", "", "", "", "", "", "",
     "Vitré"],
    ["0350042A", "noe.lefevre", "C2D3E4F5", "Eleve", "Noé", "LEFÈVRE", "30/06/2013", "5D", "",
     "francois.lefevre", "", "", "", "", ""],
    ["0350042A", "francois.lefevre", "", "Tuteur", "François", "LEFÈVRE", "", "", "", "", "", "", "", "",
     "Brest"],
    ["0350042A", "ines.ndiaye", "1234ABCD", "Eleve", "Inès", "N'DIAYE", "15/01/2012", "5A", "",
     "helene.martinn", "", "", "", "", ""],
    ["0350042A", "helene.martinn", "31415926", "Tuteur", "Helene", "MARTINN", "", "", "", "", "", "", "",
     "", "Vitré"],
]

ENCODINGS = {
    "cp1252": lambda text: text.encode("cp1252"),
    "utf16": lambda text: b"\xff\xfe" + text.encode("utf-16-le"),
    "utf8bom": lambda text: b"\xef\xbb\xbf" + text.encode("utf-8"),
    "utf8": lambda text: text.encode("utf-8"),
}
LINE_ENDS = {"crlf": "\r\n", "lf": "\n", "cr": "\r"}
SEPARATORS = {"semicolon": ";", "comma": ",", "colon": ":", "tab": "\t", "none": " "}


def utf16(text, mark=True):
    return (b"\xff\xfe" if mark else b"") + text.encode("utf-16-le", "surrogatepass")


# Inputs the import must take in its stride.
LOAD_EDGES = {
    "empty": b"",
    "bom-utf8-only": b"\xef\xbb\xbf",
    "bom-utf16-only": b"\xff\xfe",
    "utf16-odd-length": utf16("Nom;Prénom\r\nDUPONT;Jean\r\n") + b"\x41",
    "utf16-unpaired-surrogates": utf16("Nom;Pr\ud800nom\r\nDUP\udc00ONT;Jean\r\n\ud83d"),
    "utf16-e-caron-and-ffff": utf16("Nom;Prénom\r\nĚMILE;Jean\uffff\r\nDUPONT;Zoé\r\n"),
    "controls-0-26-255": b"Nom;Pr\xe9nom\r\nDU\x00PONT;J\x1aean\xff\r\n\xff\x00;\x1a\r\n",
    "ctrl-z-in-first-line": b"Nom\x1a;Pr\xe9nom\r\nDUPONT;Jean\r\n",
    "starts-with-y-diaeresis": b"\xffNom;Pr\xe9nom\r\nDUPONT;Jean\r\n",
    "mixed-line-ends": b"a;b\r\nc;d\ne;f\rg;h\r\r\n\n\r\n",
    "long-line": b"Nom;Pr\xe9nom\r\n" + b"X" * 4090 + b";Y;Z;" + b"W" * 900 + b"\r\nA;B\r\n",
    "at-in-last-name": "\r\n".join(";".join(row) for row in [
        ["S", "id", "c", "p", "Prénom", "Nom"],
        ["S", "1", "c", "Tuteur", "Jean", "a@b\x01"],
        ["S", "2", "c", "Tuteur", "Jean", "a@b"],
        ["S", "3", "c", "Tuteur", "Jean", "@"],
    ]).encode("cp1252"),
}

# The output fuzzer takes its bytes for cell texts, numbers and a report.
OUTPUT_SEEDS = {
    "export-rows": "\r\n".join(";".join(row) for row in EXPORT[:4]).encode("cp1252"),
    "quotes-and-separators": b"\x03\x02a;b\\\"q\"\\\r\n\\\x01\x7f\x81\\\xe9\x8c\x92\x80\\x\\\\\\y",
    "report": b"\x01\x01x\\\x03DUPONT --- Jean--- \\DUPOND --- Jean\\\\\x10\x00\x00\x00\xff\xfe",
}

# Pairs and triples of names, each ended by a backslash and a space (the
# fuzzer's string separator), then the cutting and the part to look at.
COLLATION_SEEDS = {
    "case": ["dupont", "Dupont", "DUPONT"],
    "accents-from-the-end": ["cote", "côte", "coté"],
    "hyphen-counts-last": ["MARTINDUPOND", "MARTIN-DUPOND", "MARTINDUPONT"],
    "digits-as-characters": ["10", "12", "2"],
    "ligatures": ["œuvre", "oeuvre", "Œuvre"],
    "middle-dot": ["l·o", "lo", "l·"],
    "sharp-s": ["straße", "strasse", "STRASSE"],
    "at-and-row-text": ["DUPONT@12\r\nx\r\n", "DUPONT@3\r\n", "DUPONT@\r\n"],
    "space-punctuation": [" ", "@", "'"],
}


# Draws chosen among the first few hundred for the pairs they give: from a
# handful on a few lines to some five hundred on fifty.
PAIRS_SEEDS = {f"draw-{n}-{length}": random.Random(n).randbytes(length)
               for n, length in ((0, 300), (6, 300), (17, 900), (24, 900), (57, 2000), (92, 2000), (82, 4000),
                                 (20, 4000))}


# Journals of decisions not yet saved, as the window writes them, and damaged.
JOURNAL_HEADER = b"vimorel-journal-decisions\t1\tsur-fichier\n"
JOURNAL_LINES = [
    b"2024-05-01T10:22:33Z\tjean.dupont\tjean.dupond\tdoublon\n",
    b"2024-05-01T10:22:40Z\tpaul.martin%20\tpaul.martin\tpas un doublon\n",
    b"2024-05-01T10:23:01Z\tjean.dupond\tjean.dupont\taucune\n",
    b"2024-05-01T10:23:05Z\t%00%09%0D%0A%25%E9\t%22;%27\tdoublon\n",
]
JOURNAL_SEEDS = {
    "whole": JOURNAL_HEADER + b"".join(JOURNAL_LINES),
    "on-none": JOURNAL_HEADER.replace(b"sur-fichier", b"sans-fichier") + JOURNAL_LINES[0],
    "header-alone": JOURNAL_HEADER,
    "last-line-cut": JOURNAL_HEADER + JOURNAL_LINES[0] + JOURNAL_LINES[1][:30],
    "damaged-lines": JOURNAL_HEADER + JOURNAL_LINES[0][:15] + b"\n" + b"2024-13-01T10:22:33Z\ta\tb\tdoublon\n" +
                     b"2024-05-01T10:22:33Z\ta%G1\tb\tdoublon\n\n" + JOURNAL_LINES[3],
}


def write(folder, name, data):
    path = HERE / folder / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)


def main():
    for (enc, encode), (end_name, end), (sep_name, sep) in itertools.product(
            ENCODINGS.items(), LINE_ENDS.items(), SEPARATORS.items()):
        text = end.join(sep.join(row) for row in EXPORT) + end
        write("load", f"export-{enc}-{end_name}-{sep_name}", encode(text))
    for name, data in LOAD_EDGES.items():
        write("load", name, data)
    for name, data in OUTPUT_SEEDS.items():
        write("output", name, data)
    for name, data in PAIRS_SEEDS.items():
        write("pairs", name, data)
    for name, data in JOURNAL_SEEDS.items():
        write("journal", name, data)
    for name, texts in COLLATION_SEEDS.items():
        data = b"".join(t.encode("cp1252").replace(b"\\", b"\\\\") + b"\\ " for t in texts[:2])
        write("collation", name, data + b"\x05\x00\x03\x00\x00\x00\x10" + texts[2].encode("cp1252"))


if __name__ == "__main__":
    main()
