#!/usr/bin/env bash
# Quality and speed of `vimorel-cli pairs`, never run by the tests.
#   bench/pair_quality.sh [VIMOREL_CLI]      (DATA_DIR=/tmp/vimorel-pairs)
# Writes exports with planted near-duplicates and known homonyms of about 5k
# and 1M lines (bench/gen_planted_pairs.py, once), prints the quality figures
# of pairs and of the window's report on each (bench/pair_quality.py), then
# times pairs against report on the workspace generator's exports of about
# 100k and 1M lines (hyperfine, side by side) and their peak memory
# (/usr/bin/time) against the file's size.
set -euo pipefail
cd "$(dirname "$0")/.."
CLI=${1:-build/cli/vimorel-cli}
DATA_DIR=${DATA_DIR:-/tmp/vimorel-pairs}
GEN=${GEN_EXPORT:-../shared/tools/gen_export.py}
mkdir -p "$DATA_DIR"

for size in "5k 1700 0.1" "1M 350000 0.02"; do
    read -r name pupils planted <<<"$size"
    file="$DATA_DIR/ENT-Identifiants-planted-$name.csv"
    [ -s "$file.truth" ] || python3 bench/gen_planted_pairs.py --pupils "$pupils" --planted "$planted" \
        --gen-export "$GEN" "$file"
    python3 bench/pair_quality.py "$CLI" "$file"
done

for pupils in 35000 350000; do
    file="$DATA_DIR/ENT-Identifiants-$pupils.csv"
    [ -s "$file" ] || python3 "$GEN" --pupils "$pupils" "$file"
    echo "== $(wc -l <"$file") lines, $(stat -L -c %s "$file") bytes"
    hyperfine -N -w 1 -r 7 "$CLI report $file" "$CLI pairs $file" 2>&1 | grep -E 'Time|±|faster'
    for command in report pairs; do
        /usr/bin/time -f "$command: %e s, peak %M KiB" "$CLI" "$command" "$file" >/dev/null
    done
done
