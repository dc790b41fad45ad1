#!/usr/bin/env bash
# Pictures of every page of the setup dialog (and of the Mailbox page for
# each message source) under Xvfb, taken with xwd and cut out with convert:
#   ./scripts/setup-screens.sh [OUTDIR]     (default build/setup-screens)
#   TDB_DPI=120 ./scripts/setup-screens.sh  (the screen's DPI, default 96)
# Builds the Windows tree first. Look at the pictures: no control may overlap
# another or clip its text. Layout faults the program can see itself
# (overlaps, clipped texts, a page over the buttons) are printed as well.
set -euo pipefail
cd "$(dirname "$0")/.."
root=${TDB_BUILD:-build}
out=$(realpath -m "${1:-$root/setup-screens}")
./scripts/install-deps.sh screens
TDB_TREES=win ./scripts/build.sh >/dev/null
bin=$(realpath -m "$root/win/bin")
. scripts/wine-env.sh
TDB_FORCE_XVFB=1 tdb_wine_up
tdb_wine_fonts
# The DPI Wine reports to programs (Windows keeps it in the same value).
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "${TDB_DPI:-96}" /f \
  </dev/null >/dev/null 2>&1
# A virtual desktop for the pictures: Wine draws the windows whole in it,
# with their captions. It lies at the screen's corner, so a dialog's
# rectangle is where xwd finds it.
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v TidbellShots /d 1024x768 /f \
  </dev/null >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\AppDefaults\setup_shots.exe\Explorer' /v Desktop \
  /d TidbellShots /f </dev/null >/dev/null 2>&1
trap tdb_wine_down EXIT
rm -rf "$out" && mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"; tdb_wine_down' EXIT
# Every tab present: a POP3 source, WAVBase sounds, filters on.
printf '[Tidbell]\r\nTidbellVersion=4.2a\r\nMessageSource=7\r\nSoundOption=2\r\nUseFilters=TRUE\r\nLogDeletes=TRUE\r\nLogin=me\r\nMailHost=mail.example.org\r\nWindowCaption=Mail: %%n\r\nShowHeaders=TRUE\r\nAlarm=TRUE\r\n' >"$work/tidbell.ini"
printf '0 0 lottery\r\n1 2 Offer\r\n' >"$work/tidbell.FLT"
printf '0 Alice\r\nC:\\windows\\media\\ding.wav\r\n' >"$work/tidbell.TDS"
(cd "$bin" && wine ./setup_shots.exe "Z:${work//\//\\}\\tidbell.ini" "Z:${work//\//\\}") &
shots=$!
while kill -0 $shots 2>/dev/null; do
  for rect in "$work"/*.rect; do
    [ -e "$rect" ] || continue
    view=$(basename "$rect" .rect)
    read -r x y w h <"$rect"
    xwd -root -silent -display "$DISPLAY" | /usr/bin/convert xwd:- -crop "${w}x${h}+${x}+${y}" +repage "$out/$view.png"
    rm -f "$rect"
    touch "$work/$view.done"
  done
  sleep 0.2
done
status=0
if ! wait $shots; then
  echo "layout faults (listed above) or a failed run" >&2
  status=1
fi
ls "$out"
exit $status
