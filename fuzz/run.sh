#!/usr/bin/env bash
# Builds the fuzzers with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# in build-fuzz, then runs them, one process at a time.
#   fuzz/run.sh SECONDS [TARGET...]   each target (all by default) for SECONDS; the
#                                     corpus grows in build-fuzz/corpus/TARGET, from
#                                     the seeds in fuzz/corpus; a crash, leak or
#                                     timeout leaves its input in build-fuzz/findings
#   fuzz/run.sh --smoke               the short fixed run of each target (CTest label
#                                     fuzz), as ./build.sh test makes it; skipped with
#                                     a note where clang's fuzzer runtime is missing
set -euo pipefail
cd "$(dirname "$0")/.."
FUZZ_DIR=${FUZZ_DIR:-build-fuzz}
TARGETS=(fuzz_load fuzz_output fuzz_collation fuzz_pairs fuzz_journal)

usage() {
    echo "usage: $0 SECONDS [TARGET...] | --smoke" >&2
    exit 2
}
[ $# -ge 1 ] || usage

# clang with its libFuzzer runtime (Debian: clang, libclang-rt-14-dev).
have_fuzzer_runtime() {
    command -v clang++ >/dev/null || return 1
    local probe
    probe=$(mktemp -d)
    echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }' \
        >"$probe/probe.cpp"
    local ok=0
    clang++ -fsanitize=fuzzer,address "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null || ok=1
    rm -rf "$probe"
    return $ok
}

build() {
    CXX=clang++ cmake -S . -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVIMOREL_BUILD_FUZZ=ON -DVIMOREL_SANITIZE=ON -DVIMOREL_BUILD_TESTS=OFF \
        -DVIMOREL_BUILD_UI=OFF -DVIMOREL_BUILD_BENCH=OFF >/dev/null
    cmake --build "$FUZZ_DIR"
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

if [ "$1" = --smoke ]; then
    if ! have_fuzzer_runtime; then
        echo "== Fuzzers : ignorés (clang++ ou son moteur libFuzzer, paquet libclang-rt-14-dev, est absent)"
        exit 0
    fi
    echo "== Fuzzers : courte passe fixe de chacun"
    build
    ctest --test-dir "$FUZZ_DIR" -L fuzz --output-on-failure --no-tests=error
    exit 0
fi

seconds=$1
shift
[[ "$seconds" =~ ^[0-9]+$ ]] || usage
[ $# -gt 0 ] && TARGETS=("$@")
have_fuzzer_runtime || { echo "$0: clang++ with libFuzzer (libclang-rt-14-dev) is needed" >&2; exit 1; }
build
mkdir -p "$FUZZ_DIR/findings"
for target in "${TARGETS[@]}"; do
    corpus=${target#fuzz_}
    mkdir -p "$FUZZ_DIR/corpus/$target"
    dict=()
    [ -f "fuzz/$corpus.dict" ] && dict=("-dict=fuzz/$corpus.dict")
    echo "== $target, $seconds s"
    "$FUZZ_DIR/fuzz/$target" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$FUZZ_DIR/findings/$target-" "${dict[@]}" \
        "$FUZZ_DIR/corpus/$target" "fuzz/corpus/$corpus"
done
