#!/usr/bin/env bash
# Checks that two revisions of vimorel-cli write the same bytes, and optionally
# times them side by side.
#
#   bench/compare_revisions.sh OLD [NEW]      (NEW: the work tree, by default)
#
# Builds `vimorel-cli` of each revision in Release (a revision other than the
# work tree is checked out in a temporary worktree), then runs `report` (both
# encodings), `table` (both formats) and `pairs` (both formats, every
# strength, with and without a decisions file) of each on: the sample export,
# every test fixture, the fuzzers' seed corpus, and generated exports of about
# 5k, 100k and 1M lines, at the thread counts of THREADS (1 2 8). Standard
# output, standard error and the exit status must agree for every file. Exits
# 1 on the first difference, naming it.
#
# TIME=1 also times `report`, `table` and `pairs` on the generated files with
# hyperfine (RUNS=10 by default), and prints the medians and their ratio; ROUNDS=N
# repeats the whole timing N times, so that the two binaries take turns.
# Generated files are kept in ${VIMOREL_BENCH_DATA:-/tmp/vimorel-bench-data}.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

[ $# -ge 1 ] && [ $# -le 2 ] || { sed -n '2,19p' "$0" >&2; exit 2; }
GEN=${GEN_EXPORT:-$top/../shared/tools/gen_export.py}
data=${VIMOREL_BENCH_DATA:-/tmp/vimorel-bench-data}
work=$(mktemp -d)
# The revisions' worktrees are $work/*-src (build_revision runs in a subshell:
# a list it kept would be lost).
cleanup() {
    local w
    for w in "$work"/*-src; do
        if [ -d "$w" ]; then git -C "$top" worktree remove --force "$w" 2>/dev/null || true; fi
    done
    rm -rf "$work"
}
trap cleanup EXIT

# Builds the revision ($1, or "" for the work tree) into $work/$2; prints the binary's path.
build_revision() {
    local rev=$1 name=$2 src=$top
    if [ -n "$rev" ]; then
        src=$work/$name-src
        git -C "$top" worktree add -q --detach "$src" "$rev"
    fi
    cmake -S "$src" -B "$work/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVIMOREL_BUILD_UI=OFF \
        -DVIMOREL_BUILD_TESTS=OFF -DVIMOREL_BUILD_BENCH=OFF >/dev/null
    cmake --build "$work/$name" --target vimorel-cli >/dev/null
    echo "$work/$name/cli/vimorel-cli"
}

old=$(build_revision "$1" old)
new=$(build_revision "${2:-}" new)

mkdir -p "$data"
generated=()
for pupils in 1650 35000 350000; do
    f=$data/ENT-Identifiants-$pupils.csv
    [ -s "$f" ] || python3 "$GEN" --pupils "$pupils" "$f"
    generated+=("$f")
    f=$data/ENT-Identifiants-planted-$pupils.csv
    [ -s "$f" ] || python3 bench/gen_planted_pairs.py --gen-export "$GEN" --pupils "$pupils" "$f"
    generated+=("$f")
done
mapfile -t fixtures < <(find examples tests/data fuzz/corpus -type f | sort)

# The decisions file for $1: the old revision's pairs, every third marked
# « doublon », every fifth « pas un doublon » (the last cell of a CSV line).
make_decisions() {
    "$old" pairs "$1" 2>/dev/null </dev/null | python3 -c '
import sys
lines = sys.stdin.buffer.read().split(b"\r\n")
out = [lines[0]]
for i, line in enumerate(lines[1:], 1):
    if line and i % 3 == 0:
        line += "doublon".encode()
    elif line and i % 5 == 0:
        line += "pas un doublon".encode()
    out.append(line)
sys.stdout.buffer.write(b"\r\n".join(out))
' >"$work/decisions.csv" || true
}

commands=("report --encoding utf-8" "report --encoding cp1252" "table --format jsonl" "table --format csv")
for format in csv jsonl; do
    for strength in fort moyen faible; do
        commands+=("pairs --format $format --strength $strength"
                   "pairs --format $format --strength $strength --known $work/decisions.csv")
    done
done

compared=0
for f in "${fixtures[@]}" "${generated[@]}"; do
    make_decisions "$f"
    for threads in ${THREADS:-1 2 8}; do
        for args in "${commands[@]}"; do
            status_old=0 status_new=0
            # shellcheck disable=SC2086 # the options are words
            VIMOREL_THREADS=$threads "$old" $args "$f" >"$work/old.out" 2>"$work/old.err" </dev/null || status_old=$?
            # shellcheck disable=SC2086
            VIMOREL_THREADS=$threads "$new" $args "$f" >"$work/new.out" 2>"$work/new.err" </dev/null || status_new=$?
            if [ "$status_old" != "$status_new" ] || ! cmp -s "$work/old.out" "$work/new.out" ||
                ! cmp -s "$work/old.err" "$work/new.err"; then
                echo "compare_revisions.sh: « $args » at $threads threads differs on $f" \
                    "(status $status_old against $status_new)" >&2
                exit 1
            fi
            compared=$((compared + 1))
        done
    done
done
echo "same bytes: ${#fixtures[@]} fixtures and ${#generated[@]} generated exports," \
    "$compared runs of each revision (threads ${THREADS:-1 2 8})"

# Medians of each binary on each generated file and command, and their ratio.
time_once() {
    local f args
    for f in "${generated[@]}"; do
        for args in "report" "table --format jsonl" "table --format csv" "pairs" "pairs --format jsonl"; do
            hyperfine -N --style none --warmup 2 --runs "${RUNS:-10}" --output=null \
                --export-json "$work/times.json" "$old $args $f" "$new $args $f" >/dev/null
            python3 - "$work/times.json" "$(basename "$f") $args" <<'PY'
import json, sys
old, new = (r["median"] for r in json.load(open(sys.argv[1]))["results"])
print(f"{sys.argv[2]:45s} old {old * 1000:8.1f} ms  new {new * 1000:8.1f} ms  new/old {new / old:.3f}")
PY
        done
    done
}
if [ "${TIME:-0}" = 1 ]; then
    for _ in $(seq "${ROUNDS:-1}"); do time_once; done
fi
