#!/usr/bin/env bash
# Set-up, build, run and test, for a fresh Debian machine (run as root, or
# with sudo at hand). Installs only what is missing, so a second run is quick.
#   ./build.sh run    install, build, start the window program
#   ./build.sh test   install, build, check the code's style (clang-format),
#                     run every test through CTest, then the
#                     core and CLI tests again under AddressSanitizer and
#                     UndefinedBehaviorSanitizer (build-asan), then a short
#                     fixed run of each fuzzer (build-fuzz, clang), then the
#                     Windows build's tests under Wine (build-windows) and
#                     the package's zip, as the package command writes it
#   ./build.sh package  build the Windows programs and write their zip in dist/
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
# The Windows build (test and package commands): mingw-w64, and what the
# static Qt is built from (Debian's qtbase source, the host's Qt tools).
WINDOWS_PACKAGES=(
    g++-mingw-w64-x86-64
    dpkg-dev
    qt6-base-dev-tools
)
# The test command's alone: Wine to run the Windows tests, a French locale
# for it, Windows' fonts as Wine ships them, a virtual display for the window;
# for the accessibility test, a session bus, the AT-SPI buses and registry and
# the Python client a screen reader uses; clang-format for the check of the
# code's style.
TEST_PACKAGES=(
    "${WINDOWS_PACKAGES[@]}"
    wine64
    locales
    fonts-wine
    xvfb
    dbus-daemon
    at-spi2-core
    python3-pyatspi
    clang-format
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
    "${sudo[@]}" apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"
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

# The Windows build: the core, vimorel-cli and the window with their tests
# (mingw-w64, Qt linked static: the .exe files need no DLL), against the
# static Qt of windows/static-qt.sh, built the first time and cached.
WINDOWS_BUILD_DIR=${WINDOWS_BUILD_DIR:-$BUILD_DIR-windows}

french_locale() {
    locale -a 2>/dev/null | grep -qix 'fr_FR\.utf-\?8' && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" sed -i 's/^# *fr_FR.UTF-8/fr_FR.UTF-8/' /etc/locale.gen
    "${sudo[@]}" locale-gen
}

# Builds the targets given (all when none) in the Windows build folder.
build_windows() {
    local qt toolchain
    qt=$(windows/static-qt.sh) || return 1
    toolchain=$qt/lib/cmake/Qt6/qt.toolchain.cmake
    # A folder configured before with another toolchain (or another Qt) is configured afresh.
    if [ -f "$WINDOWS_BUILD_DIR/CMakeCache.txt" ] &&
        ! grep -qx "CMAKE_TOOLCHAIN_FILE:[A-Z]*=$toolchain" "$WINDOWS_BUILD_DIR/CMakeCache.txt"; then
        rm -rf "$WINDOWS_BUILD_DIR/CMakeCache.txt" "$WINDOWS_BUILD_DIR/CMakeFiles"
    fi
    # Qt's toolchain file finds the cross Qt, then hands over to the project's.
    cmake -S . -B "$WINDOWS_BUILD_DIR" -G Ninja --toolchain "$toolchain" \
        -DQT_CHAINLOAD_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DVIMOREL_BUILD_BENCH=OFF >/dev/null || return 1
    if [ $# -gt 0 ]; then
        cmake --build "$WINDOWS_BUILD_DIR" --target "$@"
    else
        cmake --build "$WINDOWS_BUILD_DIR"
    fi
}

# The same bytes from both programs on the sample, for every output format.
compare_cli_outputs() {
    local sample=examples/ENT-Identifiants-exemple.csv out=$WINDOWS_BUILD_DIR/cli-comparison
    mkdir -p "$out" || return 1
    local args name
    for args in "table --format jsonl" "table --format csv" "report --encoding utf-8" "report --encoding cp1252" \
        "pairs --format csv" "pairs --format jsonl"; do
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

# Sets up Wine for the calling (sub)shell: a prefix of the build's own, a
# French user; no crash debugger (with it a crashing test may exit 0), no Mono
# or Gecko set-up, no chatter. One server for every program, started before
# the prefix is set up: without it each program waits seconds for one of its
# own. The caller stops it (wineserver -k).
start_wine() {
    WINEPREFIX=$(realpath -m "$WINDOWS_BUILD_DIR")/wine-prefix
    export WINEPREFIX WINEARCH=win64 WINEDEBUG=-all
    export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d" LANG=fr_FR.UTF-8 LC_ALL=fr_FR.UTF-8
    export PATH=/usr/lib/wine:$PATH # Debian's wine64 keeps its programs off PATH
    mkdir -p "$WINEPREFIX" || return 1
    if ! wineserver -p 2>/dev/null; then # one left over from a run just ended: replaced
        wineserver -k 2>/dev/null
        wineserver -w
        wineserver -p || return 1
    fi
    wine64 wineboot -i >"$WINDOWS_BUILD_DIR/wineboot.log" 2>&1 || { cat "$WINDOWS_BUILD_DIR/wineboot.log"; return 1; }
    [ -f "$WINEPREFIX/vimorel-fonts" ] && return 0
    # Windows' fonts: Wine's own where Wine 8 looks for them (it does not read
    # /usr/share/wine/fonts), and Liberation ones, of the same metrics, for
    # those it lacks; else the window falls back to a serif.
    cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" || return 1
    local pair
    for pair in "Arial=Liberation Sans" "Times New Roman=Liberation Serif" "Courier New=Liberation Mono" \
        "Segoe UI=Liberation Sans"; do
        wine64 reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "${pair%%=*}" /d "${pair#*=}" /f >/dev/null ||
            return 1
    done
    touch "$WINEPREFIX/vimorel-fonts"
}

# The window itself on Wine's windows platform, in a virtual display: the
# sample loaded and searched, the screen grabbed to
# build-windows/screenshot-windows.png, and checked for the caption and the grid.
check_windows_screen() {
    local shot=$WINDOWS_BUILD_DIR/screenshot-windows.png display_file=$WINDOWS_BUILD_DIR/xvfb-display
    rm -f "$shot" "$shot.failed.png" "$display_file"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
    local xvfb=$! waited=0
    while [ ! -s "$display_file" ] && [ $waited -lt 100 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    # No window manager: Wine's own desktop gives the window its title bar.
    DISPLAY=:$(cat "$display_file") timeout 300 wine64 explorer /desktop=vimorel,1280x800 \
        "$WINDOWS_BUILD_DIR/tests/ui/vimorel_screenshot.exe" "Z:$(realpath "$WINDOWS_BUILD_DIR")/screenshot-windows.png" \
        "Z:$PWD/examples/ENT-Identifiants-exemple.csv"
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    if [ ! -f "$shot" ]; then
        echo "La fenêtre sous Wine ne montre pas sa légende et la grille chargée (voir $shot.failed.png)" >&2
        return 1
    fi
    echo "La fenêtre sous Wine montre sa légende et la grille chargée : $shot"
}

# No folder of the build machine in the programs given: neither the clone's,
# nor the Windows build's, nor the static Qt's, nor the builder's home; as
# narrow text or as UTF-16, as Qt's strings are. A folder counts where a path
# begins with it (a clone in /src is not Qt's "…/src/widgets"). Every program
# is checked before the status is given.
check_no_build_paths() {
    local qt status=0 program found folder patterns=()
    qt=$(windows/static-qt.sh --prefix) || return 1
    local folders=("$PWD" "$(realpath -m "$WINDOWS_BUILD_DIR")" "$(dirname "$qt")")
    [ "${HOME:-/}" = / ] || folders+=("$HOME")
    for folder in "${folders[@]}"; do
        patterns+=(-e "(^|[^[:alnum:]._+-])$(sed 's/[][\\.*^$+?(){}|]/\\&/g' <<<"$folder")(/|$)")
    done
    for program in "$@"; do
        found=$({ strings -a "$program" && strings -a -e l "$program"; } | grep -E "${patterns[@]}" | sort -u || true)
        if [ -n "$found" ]; then
            echo "$program contient des chemins de la machine de construction :" >&2
            sed 's/^/    /' <<<"$found" >&2
            status=1
        fi
    done
    [ $status -ne 0 ] || echo "Aucun chemin de la machine de construction dans : $*"
    return $status
}

# Called where a failure must not end the script at once (set -e is off
# there), so every step is checked.
test_windows() {
    french_locale || return 1
    build_windows || return 1
    # The zip as the package command makes it: its programs hold no folder of the build machine.
    local package_status=0
    package_windows || package_status=1
    (
        trap 'wineserver -k 2>/dev/null || true' EXIT
        start_wine || exit 1
        status=0
        # Under Wine a test program now and then ends before its main() when
        # many start at once (no output at all, 0.00 s): a test that fails is
        # run once more, and one that fails twice fails the run.
        ctest --test-dir "$WINDOWS_BUILD_DIR" --output-on-failure -j "$(nproc)" -LE ui --repeat until-pass:2 ||
            status=1
        # The window tests verbose, so that Qt Test's summaries show.
        ctest --test-dir "$WINDOWS_BUILD_DIR" -V -L ui || status=1
        compare_cli_outputs || status=1
        check_windows_screen || status=1
        exit $status
    ) && [ $package_status -eq 0 ]
}

# dist/Vimorel-<version>-windows-x64.zip: the two programs, the sample
# export and a note in French, in one folder. Also called by the test command,
# where a failure must not end the script at once: every step is checked.
package_windows() {
    build_windows vimorel vimorel-cli || return 1
    local version name stage
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$WINDOWS_BUILD_DIR/CMakeCache.txt")
    name=Vimorel-$version-windows-x64
    stage=dist/$name
    rm -rf "$stage" "dist/$name.zip"
    mkdir -p "$stage/examples" || return 1
    cp "$WINDOWS_BUILD_DIR/ui/vimorel.exe" "$WINDOWS_BUILD_DIR/cli/vimorel-cli.exe" "$stage/" || return 1
    x86_64-w64-mingw32-strip "$stage"/*.exe || return 1 # half of vimorel.exe is symbols
    check_no_build_paths "$stage"/*.exe || { rm -rf "$stage"; return 1; }
    cp examples/ENT-Identifiants-exemple.csv "$stage/examples/" || return 1
    # For Notepad, also an old one: a byte-order mark and CR LF line ends.
    { printf '\xef\xbb\xbf' && sed -e "s/@VERSION@/$version/" -e 's/$/\r/' windows/LISEZMOI.txt; } >"$stage/LISEZMOI.txt" ||
        return 1
    (cd dist && cmake -E tar cf "$name.zip" --format=zip "$name") || return 1
    rm -rf "$stage"
    echo "Paquet pour Windows : dist/$name.zip"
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
    echo "== Mise en forme du code (clang-format, .clang-format)"
    cmake --build "$BUILD_DIR" --target format-check || status=1
    ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" -LE ui || status=1
    # The window tests verbose, so that Qt Test's summaries show.
    ctest --test-dir "$BUILD_DIR" -V -L ui || status=1
    sanitizer_tests || status=1
    fuzz/run.sh --smoke || status=1
    test_windows || status=1
    exit $status
    ;;
package)
    install_missing "${PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"
    package_windows
    ;;
*)
    echo "usage: $0 run|test|package" >&2
    exit 2
    ;;
esac
