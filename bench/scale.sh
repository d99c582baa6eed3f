#!/usr/bin/env bash
# Scale check of `vimorel-cli report` from about 1 million to about 10 million
# lines (gen_export.py --pupils 350000 and 3500000, 127 MB and 1.3 GB, written
# once under $SCALE_DIR, never into the repository): median wall-clock time and
# peak memory (/usr/bin/time, Debian package time) over RUNS runs each, output
# to /dev/null, then the growth against n log n and the peak against the file
# size. Targets: time ratio at most the n log n ratio, peak under 3 x the file.
#   bench/scale.sh [VIMOREL_CLI]        (RUNS=5, SCALE_DIR=/tmp/vimorel-scale)
# Run it on an otherwise idle machine, one such job at a time (about 10 GB of
# memory at the top size).
set -euo pipefail
cd "$(dirname "$0")/.."
CLI=${1:-build/cli/vimorel-cli}
RUNS=${RUNS:-5}
SCALE_DIR=${SCALE_DIR:-/tmp/vimorel-scale}
GEN=${GEN_EXPORT:-../shared/tools/gen_export.py}
[ -x "$CLI" ] || { echo "scale.sh: no vimorel-cli at $CLI (build it first)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "scale.sh: /usr/bin/time missing (apt-get install time)" >&2; exit 1; }
mkdir -p "$SCALE_DIR"

results=()
for pupils in 350000 3500000; do
    file="$SCALE_DIR/ENT-Identifiants-$pupils.csv"
    [ -s "$file" ] || python3 "$GEN" --pupils "$pupils" "$file"
    lines=$(wc -l <"$file")
    size=$(stat -L -c %s "$file")
    times=()
    peak=0
    for _ in $(seq "$RUNS"); do
        read -r t kib < <({ /usr/bin/time -f '%e %M' "$CLI" report "$file" >/dev/null; } 2>&1 | tail -n 1)
        times+=("$t")
        [ "$kib" -gt "$peak" ] && peak=$kib
    done
    median=$(printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((RUNS + 1) / 2))p")
    echo "$pupils pupils: $lines lines, $((size / 1000000)) MB; times ${times[*]} s; median $median s;" \
        "peak $((peak / 1024)) MiB"
    results+=("$lines $size $median $peak")
done

python3 - "${results[@]}" <<'PY'
import math, sys
(n1, s1, t1, p1), (n2, s2, t2, p2) = [tuple(float(x) for x in r.split()) for r in sys.argv[1:]]
allowed = (n2 * math.log(n2)) / (n1 * math.log(n1))
print(f"time ratio {t2 / t1:.2f} (n log n allows {allowed:.2f}): {'ok' if t2 / t1 <= allowed else 'MISSED'}")
for name, p, s in (("1M", p1, s1), ("10M", p2, s2)):
    r = p * 1024 / s
    print(f"peak {name}: {r:.2f} x the file's size (under 3): {'ok' if r < 3 else 'MISSED'}")
PY
