#!/usr/bin/env bash
# Scale check of `vimorel-cli report` from about 1 million to about 10 million
# lines (gen_export.py --pupils 350000 and 3500000, 127 MB and 1.3 GB, written
# once under $SCALE_DIR, never into the repository): median wall-clock time and
# peak memory (/usr/bin/time, Debian package time), output to /dev/null; then
# the growth against n log n and the peak against the file size.
# Targets: time ratio at most the n log n ratio, peak under 3 x the file.
#   bench/scale.sh [VIMOREL_CLI]        (RUNS=5, SCALE_DIR=/tmp/vimorel-scale)
#
# The runs of one size go back to back, after one run not counted, and the
# sizes take turns twice. On a virtual machine the host takes back memory the
# guest has left free for a few seconds, and the next run to touch it pays for
# its pages again: up to 0.9 s per GB here (a 3 GB block touched right after
# another: 0.1 s per GB; ten seconds later: 0.8 s per GB), which a run of the
# small size costs little and one of the large size costs seconds. The run not
# counted is printed apart ("first"): that is what a run after a pause costs.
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
declare -A times peak user sys first
for pupils in "${sizes[@]}"; do
    file="$SCALE_DIR/ENT-Identifiants-$pupils.csv"
    [ -s "$file" ] || python3 "$GEN" --pupils "$pupils" "$file"
    times[$pupils]="" user[$pupils]="" sys[$pupils]="" first[$pupils]=""
    peak[$pupils]=0
done
# One run: wall, user and system seconds, peak KiB.
run() { { /usr/bin/time -f '%e %U %S %M' "$CLI" report "$1" >/dev/null; } 2>&1 | tail -n 1; }
half=$(((RUNS + 1) / 2))
for round in 1 2; do
    for pupils in "${sizes[@]}"; do
        file="$SCALE_DIR/ENT-Identifiants-$pupils.csv"
        read -r t _ _ _ < <(run "$file")
        first[$pupils]+="$t "
        n=$half
        [ "$round" = 2 ] && n=$((RUNS - half))
        for _ in $(seq "$n"); do
            read -r t u k kib < <(run "$file")
            times[$pupils]+="$t " user[$pupils]+="$u " sys[$pupils]+="$k "
            [ "$kib" -gt "${peak[$pupils]}" ] && peak[$pupils]=$kib
        done
    done
done

args=()
for pupils in "${sizes[@]}"; do
    file="$SCALE_DIR/ENT-Identifiants-$pupils.csv"
    args+=("$pupils" "$(wc -l <"$file")" "$(stat -L -c %s "$file")" "${peak[$pupils]}" "${times[$pupils]}"
           "${user[$pupils]}" "${sys[$pupils]}" "${first[$pupils]}")
done
python3 - "${args[@]}" <<'PY'
import math, statistics, sys
a = sys.argv[1:]
rows = []
med = lambda text: statistics.median(float(x) for x in text.split())
for i in range(0, len(a), 8):
    pupils, lines, size, peak_kib, times, user, system, first = a[i:i + 8]
    t = med(times)
    rows.append((int(lines), int(size), t, int(peak_kib) * 1024, med(user), med(system), med(first)))
    print(f"{pupils} pupils: {lines} lines, {int(size) / 1e6:.0f} MB; times {times.strip()} s; "
          f"median {t:.2f} s (user {med(user):.2f}, system {med(system):.2f}); first runs {first.strip()} s; "
          f"peak {int(peak_kib) / 1024:.0f} MiB = {int(peak_kib) * 1024 / int(size):.2f} x the file's size")
(n1, _, t1, _, u1, s1, f1), (n2, _, t2, _, u2, s2, f2) = rows
allowed = (n2 * math.log(n2)) / (n1 * math.log(n1))
print(f"time ratio {t2 / t1:.2f} (n log n allows {allowed:.2f}): {'ok' if t2 / t1 <= allowed else 'MISSED'}; "
      f"user time {u2 / u1:.2f}; first runs {f2 / f1:.2f}")
print("peak under 3 x the file's size: " + ("ok" if all(p < 3 * s for _, s, _, p, *_ in rows) else "MISSED"))
PY
