#!/bin/sh
# Runs a window test of the Windows build under Wine on Windows' own window
# platform, not the offscreen one, with the display set to DPI dots per inch,
# in a virtual display of its own. Only there are the form's fonts drawn as
# Windows draws them at that scale (a bitmap font takes the strike nearest to
# its scaled size), which the offscreen platform does not show.
#   at_windows_dpi.sh DPI PROGRAM.exe
# A Wine prefix of its own beside the program, set up on the first run, with
# a server of its own: the suites' prefix and server are left alone.
# Exits 77 (the test is skipped) without Xvfb.
set -u
dpi=$1
program=$2
command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb absent : test sauté"; exit 77; }

WINEPREFIX=$(cd "$(dirname "$program")" && pwd)/wine-prefix-display
export WINEPREFIX WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
export PATH=/usr/lib/wine:$PATH
unset WINEQT_QPA_PLATFORM WINEQT_QPA_FONTDIR # the offscreen platform's
export WINEQT_FORCE_STDERR_LOGGING=1 # Qt Test's output to the console, not the debugger

display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb=$!
waited=0
while [ ! -s "$display_file" ] && [ $waited -lt 100 ]; do
    sleep 0.1
    waited=$((waited + 1))
done
DISPLAY=:$(cat "$display_file")
export DISPLAY
rm -f "$display_file"

if [ ! -f "$WINEPREFIX/vimorel-fonts" ]; then
    mkdir -p "$WINEPREFIX"
    wine64 wineboot -i >/dev/null 2>&1 || { kill $xvfb; echo "wineboot a échoué"; exit 1; }
    cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" && touch "$WINEPREFIX/vimorel-fonts"
fi
for key in 'HKCU\Control Panel\Desktop' 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
    wine64 reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
done
wineserver -k 2>/dev/null # read again by the next programs
wineserver -w

timeout 240 wine64 "$program"
status=$?
wineserver -k 2>/dev/null
kill $xvfb 2>/dev/null
exit $status
