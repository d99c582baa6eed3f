#!/usr/bin/env bash
# Builds the benchmarks, writes synthetic exports (a school, ~100k lines,
# ~1M lines) once into build/bench-data, and runs every benchmark on them.
#   bench/run.sh [google-benchmark options, e.g. --benchmark_filter=import]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
GEN=${GEN_EXPORT:-../shared/tools/gen_export.py}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR"
data="$BUILD_DIR/bench-data"
mkdir -p "$data"
files=()
for pupils in 1650 35000 350000; do
    f="$data/ENT-Identifiants-$pupils.csv"
    [ -s "$f" ] || python3 "$GEN" --pupils "$pupils" "$f"
    files+=("$f")
done
export VIMOREL_BENCH_FILES=$(IFS=:; echo "${files[*]}")
for b in "$BUILD_DIR"/bench/bench_*; do
    [ -x "$b" ] && "$b" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
done
"$BUILD_DIR/bench/peak_memory" "${files[-1]}"
