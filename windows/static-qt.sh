#!/usr/bin/env bash
# A static Qt for 64-bit Windows, cross-built once from Debian's own source of
# the host's qtbase (the host's moc, rcc and uic serve as its tools) and kept
# outside the clone, so that every later build on this machine reuses it.
#
#   windows/static-qt.sh          build it unless cached; print its prefix
#   windows/static-qt.sh --prefix print the prefix it has or would have
#
# The cache folder is named after everything the build depends on (Debian's
# source version, the compiler, the options, the toolchain file) and counts
# as complete only once its marker is written, at the very end: an
# interrupted build is started again from scratch. Its log is kept beside it.
# Needs, installed by build.sh: dpkg-dev, qt6-base-dev(-tools), the posix
# mingw-w64, cmake, ninja; adds source entries to apt when it has none.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")

CONFIGURE_OPTIONS=(
    -static -static-runtime -release
    -xplatform win32-g++ -qt-host-path /usr
    -nomake examples -nomake tests
    -no-opengl -no-dbus -no-icu -no-feature-network -no-feature-sql
    # Debian's source leaves out the tablet library's headers (src/3rdparty/wintab).
    -no-feature-tabletevent
    -qt-zlib -qt-pcre -qt-harfbuzz -qt-libpng -qt-freetype
)
# The toolchain the project cross-builds with; Qt records its path, so a copy
# lives inside the prefix.
TOOLCHAIN=$repo/cmake/mingw-w64-x86_64.cmake
COMPILER=x86_64-w64-mingw32-g++-posix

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

source_package() { dpkg-query -W -f='${source:Package}' qt6-base-dev; }
source_version() { dpkg-query -W -f='${source:Version}' qt6-base-dev; }

cache_root() { echo "${XDG_CACHE_HOME:-$HOME/.cache}/vimorel/qt-windows"; }

cache_key() {
    local version compiler runtime digest
    version=$(source_version)
    compiler=$("$COMPILER" --version | head -n 1)
    runtime=$(dpkg-query -W -f='${Version}' mingw-w64-x86-64-dev)
    digest=$({
        echo "$version" "$compiler" "$runtime" "${CONFIGURE_OPTIONS[*]}"
        cat "$TOOLCHAIN"
    } | sha256sum | cut -c1-12)
    echo "qt-${version%%+*}-win64-$digest"
}

prefix=$(cache_root)/$(cache_key)
marker=$prefix/vimorel-qt-complete
if [ "${1:-}" = --prefix ]; then
    echo "$prefix"
    exit 0
fi
if [ -f "$marker" ]; then
    echo "$prefix"
    exit 0
fi

work=$prefix.build
log=$prefix.log
rm -rf "$prefix" "$work"
mkdir -p "$prefix" "$work"
# Compile jobs: the processors, but no more than about one per GB of free
# memory (a job peaks near 0.8 GB) and no more than ten (other builds share
# the machine, and more gain little).
jobs=$(nproc)
memory_jobs=$(awk '/^MemAvailable:/ { print int($2 / 1000000) }' /proc/meminfo)
[ "$memory_jobs" -ge 1 ] || memory_jobs=1
[ "$jobs" -le "$memory_jobs" ] || jobs=$memory_jobs
[ "$jobs" -le 10 ] || jobs=10

echo "Construction de Qt $(source_version) statique pour Windows (une seule fois, $jobs tâches ; journal : $log)" >&2
start=$SECONDS
{
    cp "$TOOLCHAIN" "$prefix/toolchain.cmake"
    ensure_source_entries
    cd "$work"
    apt-get source -q --only-source "$(source_package)=$(source_version)"
    src=$(find . -mindepth 1 -maxdepth 1 -type d -name 'qt*base*' | head -n 1)
    mkdir build
    cd build
    "../$src/configure" -prefix "$prefix" "${CONFIGURE_OPTIONS[@]}" -- -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$prefix/toolchain.cmake" \
        -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake"
    cmake --build . --parallel "$jobs"
    cmake --install .
} >"$log" 2>&1 || {
    tail -n 40 "$log" >&2
    echo "La construction de Qt pour Windows a échoué (journal complet : $log)" >&2
    exit 1
}
rm -rf "$work" # 2.7 GB of objects, no longer needed
touch "$marker"
echo "Qt pour Windows construit en $(((SECONDS - start) / 60)) min $(((SECONDS - start) % 60)) s" >&2
echo "$prefix"
