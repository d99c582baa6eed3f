#!/usr/bin/env bash
# Set-up, build, run and test, for a fresh Debian machine (run as root, or
# with sudo at hand). Installs only what is missing, so a second run is quick.
#   ./build.sh run    install, build, start the window program
#   ./build.sh test   install, build, run every test through CTest, then the
#                     core and CLI tests again under AddressSanitizer and
#                     UndefinedBehaviorSanitizer (build-asan), then a short
#                     fixed run of each fuzzer (build-fuzz, clang)
set -euo pipefail
cd "$(dirname "$0")"

# Debian packages the build, the tests and the program need.
PACKAGES=(
    cmake
    ninja-build
    g++
    pkg-config
    libicu-dev
    libgtest-dev
    libbenchmark-dev
    qt6-base-dev
    qt6-translations-l10n
    fonts-liberation
    poppler-utils
    clang
    libclang-rt-14-dev
)

install_missing() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installation des paquets manquants : ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

BUILD_DIR=${BUILD_DIR:-build}
SANITIZE_DIR=${SANITIZE_DIR:-build-asan}

build() {
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$BUILD_DIR"
}

# The core and CLI suites again, every target built with ASan and UBSan. A
# sanitizer's report ends the process with status 86, which no test expects
# (vimorel-cli's own failures are 1 and 2). Called where a failure must not
# stop the script, so each step's failure is passed on by hand.
sanitizer_tests() {
    echo "== Tests du cœur et de vimorel-cli sous AddressSanitizer et UndefinedBehaviorSanitizer"
    cmake -S . -B "$SANITIZE_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIMOREL_SANITIZE=ON \
        -DVIMOREL_BUILD_UI=OFF -DVIMOREL_BUILD_BENCH=OFF >/dev/null &&
        cmake --build "$SANITIZE_DIR" &&
        ASAN_OPTIONS=exitcode=86:detect_leaks=1:check_initialization_order=1:strict_init_order=1 \
            UBSAN_OPTIONS=exitcode=86:print_stacktrace=1 \
            ctest --test-dir "$SANITIZE_DIR" -L 'core|cli' --output-on-failure --no-tests=error -j "$(nproc)"
}

case "${1:-}" in
run)
    install_missing
    build
    exec "$BUILD_DIR/ui/vimorel"
    ;;
test)
    install_missing
    build
    status=0
    ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" -LE ui || status=1
    # The window tests verbose, so that Qt Test's summaries show.
    ctest --test-dir "$BUILD_DIR" -V -L ui || status=1
    sanitizer_tests || status=1
    fuzz/run.sh --smoke || status=1
    exit $status
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
