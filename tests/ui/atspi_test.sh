#!/usr/bin/env bash
# The program as a screen reader sees it: a virtual display, a session bus of
# the test's own, at-spi2-core's accessibility bus and registry, the program
# with Qt's AT-SPI bridge on, and atspi_test.py driving it.
#   atspi_test.sh VIMOREL VIMOREL_CLI EXPORT
set -uo pipefail

if [ "${1:-}" != --inside ]; then
    missing=()
    command -v Xvfb >/dev/null || missing+=(xvfb)
    command -v dbus-run-session >/dev/null || missing+=(dbus-daemon)
    [ -x /usr/libexec/at-spi-bus-launcher ] || missing+=(at-spi2-core)
    # Debian's own Python, for which python3-pyatspi is installed.
    /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || missing+=(python3-pyatspi)
    if [ ${#missing[@]} -gt 0 ]; then
        echo "ÉCHEC : paquets manquants pour le test d'accessibilité : ${missing[*]}" >&2
        exit 1
    fi
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    # Nothing of the user's, nothing shared with another run of the test: the
    # runtime folder (where the accessibility bus has its socket), the
    # settings (the file dialog's history). Set before the session bus
    # starts, so that what it starts has them too.
    unset AT_SPI_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS
    export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config HOME=$work/home
    mkdir -m 700 "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$HOME"
    # The session bus and what it starts end with the test. Their chatter is
    # kept aside, shown on a failure; the test's own lines go to fds 3 and 4.
    timeout -k 5 150 dbus-run-session -- "$0" --inside "$work" "$@" 3>&1 4>&2 >"$work/buses.log" 2>&1
    status=$?
    [ $status -eq 124 ] && echo "ÉCHEC : le test dépasse 150 s" >&2
    if [ $status -ne 0 ]; then
        echo "Sortie des bus et de Xvfb :" >&2
        grep -v 'Failed to set fd limit' "$work/buses.log" >&2
    fi
    exit $status
fi
exec >&3 2>&4 3>&- 4>&-
work=$2 program=$3 cli=$4
# A copy of the export: the decision the test makes is journaled beside it.
cp "$5" "$work/" || exit 1
export_file=$work/$(basename "$5")

xvfb='' app=''
# shellcheck disable=SC2317 # called by the trap
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
if [ ! -s "$work/display" ]; then
    echo "ÉCHEC : Xvfb ne démarre pas" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
DISPLAY=:$(cat "$work/display")
export DISPLAY

# The accessibility bus, started by the session bus (at-spi-bus-launcher, on
# this display), which starts the registry (at-spi2-registryd) on it.
if ! dbus-update-activation-environment DISPLAY ||
    ! timeout 20 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress >/dev/null; then
    echo "ÉCHEC : le bus d'accessibilité (at-spi-bus-launcher) ne répond pas" >&2
    exit 1
fi

QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 LC_ALL=C.UTF-8 \
    "$program" >"$work/program.log" 2>&1 &
app=$!

/usr/bin/python3 "$(dirname "$0")/atspi_test.py" "$cli" "$(realpath "$export_file")"
status=$?
if ! kill -0 "$app" 2>/dev/null; then
    echo "ÉCHEC : le programme s'est arrêté pendant le test" >&2
    status=1
fi
if [ $status -ne 0 ]; then
    echo "Sortie du programme :" >&2
    cat "$work/program.log" >&2
fi
exit $status
