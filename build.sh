#!/usr/bin/env bash
# Set-up, build, run and test, for a fresh Debian machine (run as root, or
# with sudo at hand). Installs only what is missing, so a second run is quick.
#   ./build.sh run    install, build, start the window program
#   ./build.sh test   install, build, run every test through CTest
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

build() {
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$BUILD_DIR"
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
    exit $status
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
