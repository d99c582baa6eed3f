#!/usr/bin/env bash
# Times `vimorel-cli pairs` against `vimorel-cli report` on the same 1M-line
# export, side by side (hyperfine -N, RUNS=15 each, the two commands taking
# turns round after round), and prints each round's medians and their ratio:
# the wider search is to take at most twice the report's time.
#
# Usage: bench/pairs_against_report.sh [VIMOREL_CLI [FILE]]     (ROUNDS=3 by default)
# FILE defaults to gen_export.py --pupils 350000 --seed 77, made once into
# ${VIMOREL_BENCH_DATA:-/tmp/vimorel-bench-data}. The machine should be
# otherwise idle: the ratio compares wall-clock times.
set -euo pipefail
cd "$(dirname "$0")/.."

CLI=${1:-build/cli/vimorel-cli}
data=${VIMOREL_BENCH_DATA:-/tmp/vimorel-bench-data}
FILE=${2:-$data/ENT-Identifiants-350000-seed77.csv}
RUNS=${RUNS:-15}
ROUNDS=${ROUNDS:-3}
GEN=${GEN_EXPORT:-../shared/tools/gen_export.py}

fail() {
    echo "pairs_against_report.sh: $*" >&2
    exit 1
}
[ -x "$CLI" ] || fail "no vimorel-cli at $CLI (build it first, or give its path)"
command -v hyperfine >/dev/null || fail "hyperfine missing (apt-get install hyperfine)"
if [ ! -s "$FILE" ]; then
    mkdir -p "$(dirname "$FILE")"
    python3 "$GEN" --pupils 350000 --seed 77 "$FILE.part" && mv "$FILE.part" "$FILE"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
q=$(printf '%q' "$FILE")
cli=$(printf '%q' "$CLI")
echo "round  report (ms)  pairs (ms)  pairs / report"
for round in $(seq "$ROUNDS"); do
    hyperfine -N --style none --warmup 3 --runs "$RUNS" --export-json "$work/times.json" \
        "$cli report $q" "$cli pairs $q" >/dev/null
    python3 - "$work/times.json" "$round" <<'EOF'
import json, statistics, sys
report, pairs = (statistics.median(r["times"]) * 1000 for r in json.load(open(sys.argv[1]))["results"])
print(f"{sys.argv[2]:>5}  {report:11.1f}  {pairs:10.1f}  {pairs / report:14.2f}")
EOF
done
