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
# The test command's alone: the Windows build, Wine to run its tests, a French locale for Wine.
TEST_PACKAGES=(
    g++-mingw-w64-x86-64
    wine64
    locales
)

install_missing() {
    local missing=()
    for p in "$@"; do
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

# apt-get source needs source entries: when apt has none for Qt, the machine's
# own binary entries (same archives, suites, components and keys) are repeated
# as "deb-src" in files of the project's own, and apt's lists are updated.
APT_SOURCE_FILE=/etc/apt/sources.list.d/vimorel-src
ensure_source_entries() {
    apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Package:' && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    local f stanzas="" lines=""
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && [ "$f" != "$APT_SOURCE_FILE.sources" ] || continue
        # Each enabled stanza of type deb, its other fields as they are.
        stanzas+=$(awk 'BEGIN { RS = ""; FS = "\n" }
            {
                deb = 0; off = 0; out = ""
                for (i = 1; i <= NF; i++) {
                    if ($i ~ /^[ \t]*#/) continue
                    if ($i ~ /^Types:/) { if ($i ~ /[: \t]deb([ \t]|$)/) deb = 1; continue }
                    if ($i ~ /^Enabled:[ \t]*no/) off = 1
                    out = out $i "\n"
                }
                if (deb && !off) printf "Types: deb-src\n%s\n", out
            }' "$f")$'\n'
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] && [ "$f" != "$APT_SOURCE_FILE.list" ] || continue
        lines+=$(sed -n 's/^[ \t]*deb[ \t]\+/deb-src /p' "$f")$'\n'
    done
    if [ -z "${stanzas//$'\n'/}" ] && [ -z "${lines//$'\n'/}" ]; then
        echo "Aucune source apt de type deb à reprendre en deb-src : apt-get source est impossible" >&2
        return 1
    fi
    echo "Ajout des sources de paquets (deb-src) dans $APT_SOURCE_FILE.*"
    [ -z "${stanzas//$'\n'/}" ] || printf '%s\n' "$stanzas" | "${sudo[@]}" tee "$APT_SOURCE_FILE.sources" >/dev/null
    [ -z "${lines//$'\n'/}" ] || printf '%s\n' "$lines" | "${sudo[@]}" tee "$APT_SOURCE_FILE.list" >/dev/null
    "${sudo[@]}" apt-get update -q -o DPkg::Lock::Timeout=600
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

# The core and vimorel-cli for Windows (mingw-w64, linked static: the .exe files
# need no DLL), their tests run under Wine, then vimorel-cli.exe checked against
# vimorel-cli on the sample export.
WINDOWS_BUILD_DIR=${WINDOWS_BUILD_DIR:-$BUILD_DIR-windows}

french_locale() {
    locale -a 2>/dev/null | grep -qix 'fr_FR\.utf-\?8' && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" sed -i 's/^# *fr_FR.UTF-8/fr_FR.UTF-8/' /etc/locale.gen
    "${sudo[@]}" locale-gen
}

# The same bytes from both programs on the sample, for every output format.
compare_cli_outputs() {
    local sample=examples/ENT-Identifiants-exemple.csv out=$WINDOWS_BUILD_DIR/cli-comparison
    mkdir -p "$out" || return 1
    local args name
    for args in "table --format jsonl" "table --format csv" "report --encoding utf-8" "report --encoding cp1252"; do
        name=${args// /_}
        # shellcheck disable=SC2086 # the options are words
        "$BUILD_DIR/cli/vimorel-cli" $args "$sample" >"$out/$name.linux" || return 1
        # shellcheck disable=SC2086
        wine64 "$WINDOWS_BUILD_DIR/cli/vimorel-cli.exe" $args "$sample" >"$out/$name.windows" || return 1
        if ! cmp "$out/$name.linux" "$out/$name.windows"; then
            echo "vimorel-cli.exe et vimorel-cli diffèrent pour « $args » (voir $out)" >&2
            return 1
        fi
    done
    echo "vimorel-cli.exe et vimorel-cli donnent les mêmes octets sur $sample"
}

# Called where a failure must not end the script at once (set -e is off
# there), so every step is checked.
test_windows() {
    french_locale || return 1
    cmake -S . -B "$WINDOWS_BUILD_DIR" -G Ninja --toolchain cmake/mingw-w64-x86_64.cmake \
        -DCMAKE_BUILD_TYPE=Release -DVIMOREL_BUILD_UI=OFF -DVIMOREL_BUILD_BENCH=OFF >/dev/null || return 1
    cmake --build "$WINDOWS_BUILD_DIR" || return 1
    (
        # A prefix of the build's own, a French user; no crash debugger (with
        # it a crashing test may exit 0), no Mono or Gecko set-up, no chatter.
        WINEPREFIX=$(realpath -m "$WINDOWS_BUILD_DIR")/wine-prefix
        export WINEPREFIX WINEARCH=win64 WINEDEBUG=-all
        export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d" LANG=fr_FR.UTF-8 LC_ALL=fr_FR.UTF-8
        export PATH=/usr/lib/wine:$PATH # Debian's wine64 keeps its programs off PATH
        mkdir -p "$WINEPREFIX" || exit 1
        # One server for every test program, started before the prefix is set
        # up: without it each program waits seconds for one of its own.
        trap 'wineserver -k 2>/dev/null || true' EXIT
        wineserver -p || exit 1
        wine64 wineboot -i >"$WINDOWS_BUILD_DIR/wineboot.log" 2>&1 || { cat "$WINDOWS_BUILD_DIR/wineboot.log"; exit 1; }
        status=0
        ctest --test-dir "$WINDOWS_BUILD_DIR" --output-on-failure -j "$(nproc)" || status=1
        compare_cli_outputs || status=1
        exit $status
    )
}

case "${1:-}" in
run)
    install_missing "${PACKAGES[@]}"
    build
    exec "$BUILD_DIR/ui/vimorel"
    ;;
test)
    install_missing "${PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    build
    status=0
    ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" -LE ui || status=1
    # The window tests verbose, so that Qt Test's summaries show.
    ctest --test-dir "$BUILD_DIR" -V -L ui || status=1
    sanitizer_tests || status=1
    fuzz/run.sh --smoke || status=1
    test_windows || status=1
    exit $status
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
