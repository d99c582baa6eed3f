#!/usr/bin/env bash
# Thread counts side by side: `vimorel-cli report` on about 1 million lines
# (gen_export.py --pupils 350000 --seed 77, 127 MB, written once under
# $THREADS_DIR, never into the repository), pinned to some processors, at each
# VIMOREL_THREADS count and with the default ("def"); the counts take turns in
# every round, so that a busy moment of the machine falls on all alike. Prints
# each count's median and its ratio to the fastest median.
#   bench/thread_counts.sh [VIMOREL_CLI]   (CPUS=0-6, COUNTS="1 2 4 7 15 def",
#                                           RUNS=5, THREADS_DIR=/tmp/vimorel-threads)
# A .exe runs under wine64 (a prefix set up as build.sh start_wine does).
# Targets: under Wine on 7 processors, 15 threads at most 1.3 x 7 threads and
# the default at most 1.2 x the fastest of 1, 2, 4 and 7; natively on P
# processors (CPUS=0-1 COUNTS="2 4"), 2P threads at most 1.1 x P.
set -euo pipefail
cd "$(dirname "$0")/.."
CLI=${1:-build/cli/vimorel-cli}
CPUS=${CPUS:-0-6}
read -r -a counts <<<"${COUNTS:-1 2 4 7 15 def}"
RUNS=${RUNS:-5}
THREADS_DIR=${THREADS_DIR:-/tmp/vimorel-threads}
GEN=${GEN_EXPORT:-../shared/tools/gen_export.py}
[ -f "$CLI" ] || { echo "thread_counts.sh: no vimorel-cli at $CLI (build it first)" >&2; exit 1; }
mkdir -p "$THREADS_DIR"
file=$THREADS_DIR/ENT-Identifiants-350000.csv # the name that brings the guardian step in
[ -s "$file" ] || python3 "$GEN" --pupils 350000 --seed 77 "$file"
runner=()
case "$CLI" in *.exe) runner=(wine64) ;; esac

declare -A times sums
run() { # count -> seconds
    local start end
    start=$(date +%s.%N)
    if [ "$1" = def ]; then
        taskset -c "$CPUS" "${runner[@]}" "$CLI" report "$file" >"$THREADS_DIR/out-$1.txt"
    else
        VIMOREL_THREADS=$1 taskset -c "$CPUS" "${runner[@]}" "$CLI" report "$file" >"$THREADS_DIR/out-$1.txt"
    fi
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}
for count in "${counts[@]}"; do
    run "$count" >/dev/null # not counted: the file in the page cache, the prefix warm
    times[$count]=""
done
for ((round = 1; round <= RUNS; ++round)); do
    for count in "${counts[@]}"; do
        times[$count]+="$(run "$count") "
    done
done
median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
best=
for count in "${counts[@]}"; do
    sums[$count]=$(md5sum <"$THREADS_DIR/out-$count.txt" | cut -c1-12)
    m=$(median "${times[$count]}")
    times[$count]=$m
    if [ -z "$best" ] || awk -v a="$m" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$m; fi
done
echo "$CLI on $CPUS, $RUNS runs each, medians:"
for count in "${counts[@]}"; do
    LC_ALL=C printf '  %-4s %7.3f s  x%.2f  output %s\n' "$count" "${times[$count]}" \
        "$(echo "${times[$count]} / $best" | bc -l)" "${sums[$count]}"
done
[ "$(printf '%s\n' "${sums[@]}" | sort -u | wc -l)" -eq 1 ] || { echo "the outputs differ between counts" >&2; exit 1; }
