#!/usr/bin/env bash
# Scale check of `vimorel-cli report` from about 1 million to about 10 million
# lines (gen_export.py --pupils 350000 and 3500000, 127 MB and 1.3 GB, written
# once under $SCALE_DIR, never into the repository): median wall-clock time and
# peak memory (/usr/bin/time, Debian package time) over RUNS runs of each,
# output to /dev/null, the two sizes taking turns so that both see the same
# machine; then the growth against n log n and the peak against the file size.
# Targets: time ratio at most the n log n ratio, peak under 3 x the file.
#   bench/scale.sh [VIMOREL_CLI]        (RUNS=5, SCALE_DIR=/tmp/vimorel-scale)
# Run it on an otherwise idle machine, one such job at a time (about 3.5 GB of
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

sizes=(350000 3500000)
declare -A times peak
for pupils in "${sizes[@]}"; do
    file="$SCALE_DIR/ENT-Identifiants-$pupils.csv"
    [ -s "$file" ] || python3 "$GEN" --pupils "$pupils" "$file"
    times[$pupils]=""
    peak[$pupils]=0
done
for _ in $(seq "$RUNS"); do
    for pupils in "${sizes[@]}"; do
        file="$SCALE_DIR/ENT-Identifiants-$pupils.csv"
        read -r t kib < <({ /usr/bin/time -f '%e %M' "$CLI" report "$file" >/dev/null; } 2>&1 | tail -n 1)
        times[$pupils]+="$t "
        [ "$kib" -gt "${peak[$pupils]}" ] && peak[$pupils]=$kib
    done
done

args=()
for pupils in "${sizes[@]}"; do
    file="$SCALE_DIR/ENT-Identifiants-$pupils.csv"
    args+=("$pupils" "$(wc -l <"$file")" "$(stat -L -c %s "$file")" "${peak[$pupils]}" "${times[$pupils]}")
done
python3 - "${args[@]}" <<'PY'
import math, statistics, sys
a = sys.argv[1:]
rows = []
for i in range(0, len(a), 5):
    pupils, lines, size, peak_kib, times = a[i:i + 5]
    t = [float(x) for x in times.split()]
    rows.append((int(lines), int(size), statistics.median(t), int(peak_kib) * 1024))
    print(f"{pupils} pupils: {lines} lines, {int(size) / 1e6:.0f} MB; times {times.strip()} s; "
          f"median {statistics.median(t):.2f} s; peak {int(peak_kib) / 1024:.0f} MiB "
          f"= {int(peak_kib) * 1024 / int(size):.2f} x the file's size")
(n1, _, t1, _), (n2, _, t2, _) = rows
allowed = (n2 * math.log(n2)) / (n1 * math.log(n1))
print(f"time ratio {t2 / t1:.2f} (n log n allows {allowed:.2f}): {'ok' if t2 / t1 <= allowed else 'MISSED'}")
print("peak under 3 x the file's size: " + ("ok" if all(p < 3 * s for _, s, _, p in rows) else "MISSED"))
PY
