#!/usr/bin/env bash
# Times `vimorel-cli report` as a whole process against three references on the
# same export, side by side (hyperfine medians), and measures its peak memory:
#   wc -l           reading the file once
#   GNU sort        iconv, unique identifiers, then a French case-insensitive
#                   sort on the last name (no guardian step, no search)
#   pandas          read_csv, drop_duplicates on the identifier, sort_values
#                   on the lower-cased last name
# Targets: at most 40 x wc -l, 1/2 of GNU sort, 1/6 of pandas; peak memory
# under 6 x the file's size.
#
# Usage: bench/compare_cli.sh [VIMOREL_CLI [FILE]]     (RUNS=5 by default)
# Needs: hyperfine, time (/usr/bin/time), python3-pandas, and the fr_FR.UTF-8
# locale (Debian: locales, then uncomment it in /etc/locale.gen and run locale-gen).
# The machine should be otherwise idle: the ratios compare wall-clock times.
set -euo pipefail

CLI=${1:-build/cli/vimorel-cli}
FILE=${2:-/tmp/gen/ENT-Identifiants-350k.csv}
RUNS=${RUNS:-5}
PANDAS_PYTHON=/usr/bin/python3 # Debian's, which has python3-pandas

fail() {
    echo "compare_cli.sh: $*" >&2
    exit 1
}
[ -x "$CLI" ] || fail "no vimorel-cli at $CLI (build it first, or give its path)"
[ -r "$FILE" ] || fail "cannot read $FILE (python3 /work/shared/tools/gen_export.py --pupils 350000 $FILE)"
command -v hyperfine >/dev/null || fail "hyperfine missing (apt-get install hyperfine)"
[ -x /usr/bin/time ] || fail "/usr/bin/time missing (apt-get install time)"
"$PANDAS_PYTHON" -c 'import pandas' 2>/dev/null || fail "pandas missing (apt-get install python3-pandas)"
locale -a | grep -qi '^fr_FR\.utf-\?8$' || fail "locale fr_FR.UTF-8 missing (see the header of this script)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/pandas_pipeline.py" <<'EOF'
import sys
import pandas as pd

df = pd.read_csv(sys.argv[1], sep=";", encoding="cp1252", dtype=str, keep_default_na=False, quoting=3)
df = df.drop_duplicates(subset=df.columns[1])  # field 2: the identifier
df = df.sort_values(by=df.columns[5], key=lambda s: s.str.lower(), kind="stable")  # field 6: the last name
EOF

q=$(printf '%q' "$FILE")
cli=$(printf '%q' "$CLI")
gnu_sort="iconv -f CP1252 -t UTF-8 $q | LC_ALL=C sort -S 1G -t';' -k2,2 -u -s"
gnu_sort+=" | LC_ALL=fr_FR.UTF-8 sort -S 1G -t';' -k6,6 -f -s"
hyperfine --style basic --warmup 1 --runs "$RUNS" --export-json "$work/times.json" \
    -n "wc -l" "wc -l $q" \
    -n "vimorel-cli report" "$cli report $q" \
    -n "GNU sort" "$gnu_sort" \
    -n "pandas" "$PANDAS_PYTHON $work/pandas_pipeline.py $q"

# Peak resident memory, in KiB, over a few runs (the largest counts).
peak=0
for _ in 1 2 3; do
    kib=$( { /usr/bin/time -f '%M' "$CLI" report "$FILE" >/dev/null; } 2>&1 | tail -n 1)
    [ "$kib" -gt "$peak" ] && peak=$kib
done
size=$(stat -c %s "$FILE")

python3 - "$work/times.json" "$peak" "$size" <<'EOF'
import json, sys

results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
peak_bytes = int(sys.argv[2]) * 1024
size = int(sys.argv[3])
median = {name: r["median"] for name, r in results.items()}
cli = median["vimorel-cli report"]

print()
print("medians (s): " + ", ".join(f"{name} {t:.3f}" for name, t in median.items()))
rows = [
    ("vimorel-cli / wc -l", cli / median["wc -l"], 40.0, "at most 40"),
    ("vimorel-cli / GNU sort", cli / median["GNU sort"], 0.5, "at most 0.5"),
    ("vimorel-cli / pandas", cli / median["pandas"], 1 / 6, "at most 0.167"),
    ("peak memory / file size", peak_bytes / size, 6.0, "under 6"),
]
for name, ratio, limit, target in rows:
    verdict = "ok" if ratio <= limit else "MISSED"
    print(f"{name:26s} {ratio:8.3f}   (target {target}: {verdict})")
print(f"peak memory {peak_bytes / 2**20:.0f} MiB for a file of {size / 2**20:.0f} MiB")
EOF
