# Sourced by the test and demo scripts: throwaway Wine prefixes (never the
# user's ~/.wine), each with a warm persistent wineserver. tdb_wine_down
# undoes it all.
#
# tdb_wine_up: one prefix (WINEPREFIX), Xvfb when there is no display; for
#   the demo, the screenshots, the benchmarks and a person running ctest.
# tdb_wine_slots_up N: N prefixes for a parallel test run, one per ctest
#   slot, each with its own wineserver and its own Xvfb display, so no two
#   tests ever share a prefix (the stop utility ends every notifier of its
#   prefix) or a screen. One prefix is booted and copied (a copy takes well
#   under a second, a boot several). Writes the file of resources ctest
#   hands the slots out by ($TDB_WINE_DIR/resources.json, exported as
#   TDB_WINE_SLOTS, which the Windows tree's ctest reads); scripts/wine-slot
#   and scripts/wine-run turn a test's slot into its WINEPREFIX and DISPLAY.

tdb_wine_base_env() {
  export WINEARCH=win32
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEDEBUG=${WINEDEBUG:--all}
}

# Prints the number of a new Xvfb display; its pid lands in TDB_XVFB_PIDS.
# -displayfd lets the server pick a free display itself, so runs started at
# the same moment never share one.
tdb_xvfb_start() {  # fifo path
  local fifo=$1 n
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" </dev/null >/dev/null 2>&1 &
  TDB_XVFB_PIDS+=" $!"
  read -r -t 20 n <"$fifo" || n=
  rm -f "$fifo"
  if [ -z "$n" ]; then
    echo "Xvfb did not start" >&2
    return 1
  fi
  TDB_XVFB_DISPLAY=:$n
}

# Keeps the prefix's wineserver alive until tdb_wine_down and warms it; the
# redirections matter, or it holds the caller's pipes open.
tdb_wineserver_warm() {
  wineserver -p </dev/null >/dev/null 2>&1
  wine cmd /c exit </dev/null >/dev/null 2>&1
}

tdb_wine_up() {
  TDB_WINE_DIR=$(mktemp -d /tmp/tidbell-wine.XXXXXX)
  TDB_WINE_PREFIXES=$TDB_WINE_DIR/prefix
  export WINEPREFIX=$TDB_WINE_DIR/prefix
  tdb_wine_base_env
  TDB_XVFB_PIDS=
  if [ -z "${DISPLAY:-}" ] || [ -n "${TDB_FORCE_XVFB:-}" ]; then
    tdb_xvfb_start "$TDB_WINE_DIR/display" || return 1
    export DISPLAY=$TDB_XVFB_DISPLAY
  fi
  wineboot -i </dev/null >"$TDB_WINE_DIR/wineboot.log" 2>&1
  wineserver -w
  tdb_wineserver_warm
}

tdb_wine_slots_up() {  # number of slots
  local slots=$1 i
  TDB_WINE_DIR=$(mktemp -d /tmp/tidbell-wine.XXXXXX)
  export TDB_WINE_DIR
  tdb_wine_base_env
  TDB_XVFB_PIDS=
  # The template is booted without a display (a boot writes no screen
  # settings) and never runs a test; test scripts that need a prefix of
  # their own copy it too (TDB_WINE_TEMPLATE).
  export TDB_WINE_TEMPLATE=$TDB_WINE_DIR/template
  WINEPREFIX=$TDB_WINE_TEMPLATE DISPLAY= wineboot -i </dev/null >"$TDB_WINE_DIR/wineboot.log" 2>&1
  # Xvfb has no window manager: Wine's X11 driver waits 2 s for one to
  # withdraw every managed window it hides (a message box closed, a program
  # ending). Unmanaged windows are drawn the same and go at once.
  WINEPREFIX=$TDB_WINE_TEMPLATE DISPLAY= wine reg add 'HKCU\Software\Wine\X11 Driver' \
    /v Managed /d N /f </dev/null >>"$TDB_WINE_DIR/wineboot.log" 2>&1
  WINEPREFIX=$TDB_WINE_TEMPLATE wineserver -w
  TDB_WINE_PREFIXES=
  local resources='{"version": {"major": 1, "minor": 0}, "local": [{"wine": ['
  for ((i = 0; i < slots; i++)); do
    TDB_WINE_PREFIXES+=" $TDB_WINE_DIR/slot$i/prefix"
    resources+="$([ "$i" -gt 0 ] && echo ", "){\"id\": \"$i\", \"slots\": 1}"
  done
  echo "$resources]}]}" >"$TDB_WINE_DIR/resources.json"
  export TDB_WINE_SLOTS=$TDB_WINE_DIR/resources.json
  # The slots are made side by side: each has its own wineserver.
  local p making=
  for p in $TDB_WINE_PREFIXES; do
    tdb_wine_copy "$TDB_WINE_TEMPLATE" "$p" &
    making+=" $!"
  done
  for p in $making; do wait "$p" || return 1; done
  # All displays started at once, each writing its number into a file.
  for p in $TDB_WINE_PREFIXES; do
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"${p%/prefix}/display.n" \
      </dev/null >/dev/null 2>&1 &
    TDB_XVFB_PIDS+=" $!"
  done
  local n tries
  for p in $TDB_WINE_PREFIXES; do
    for ((tries = 0; tries < 200; tries++)); do
      n=$(cat "${p%/prefix}/display.n")
      [ -n "$n" ] && break
      sleep 0.1
    done
    if [ -z "$n" ]; then
      echo "Xvfb did not start" >&2
      return 1
    fi
    echo ":$n" >"${p%/prefix}/display"
  done
  making=
  for p in $TDB_WINE_PREFIXES; do
    (WINEPREFIX=$p DISPLAY=$(cat "${p%/prefix}/display") tdb_wineserver_warm) &
    making+=" $!"
  done
  wait $making
  # Nothing outside a slot has a prefix: a test run without one fails loudly
  # rather than reaching another test's prefix or ~/.wine.
  unset WINEPREFIX
}

# A copy of a booted prefix. The system folders (over 500 MB of Wine's own
# DLLs, only ever read) are hard links; everything a program may write (the
# registry, the user folders, Fonts, temp) is a real copy.
tdb_wine_copy() {  # template, new prefix
  local from=$1 to=$2 d
  mkdir -p "$to" || return 1
  (cd "$from" && for d in * .[!.]*; do
     [ -e "$d" ] || continue
     [ "$d" = drive_c ] || cp -a "$d" "$to/"
   done) || return 1
  mkdir -p "$to/drive_c" || return 1
  (cd "$from/drive_c" && for d in *; do
     [ "$d" = windows ] || cp -a "$d" "$to/drive_c/"
   done) || return 1
  mkdir -p "$to/drive_c/windows" || return 1
  (cd "$from/drive_c/windows" && for d in * .[!.]*; do
     [ -e "$d" ] || continue
     case $d in
       system32|winsxs) cp -al "$d" "$to/drive_c/windows/" ;;
       *) cp -a "$d" "$to/drive_c/windows/" ;;
     esac
   done)
}

# The TrueType fonts that come with Wine (Marlett draws the title-bar
# buttons, "MS Sans Serif" the dialogs) are in /usr/share/wine/fonts, which
# this Wine build does not read: without them the buttons show their glyph
# codes "0 1 r" in a fallback font. Copied into the prefix's font folder,
# which Wine does read. For the scripts that show windows to people.
tdb_wine_fonts() {
  local fonts=/usr/share/wine/fonts
  [ -d "$fonts" ] || return 0
  cp "$fonts"/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
}

tdb_wine_down() {
  local p pid
  local ending=
  for p in ${TDB_WINE_PREFIXES:-}; do
    (WINEPREFIX=$p wineserver -k >/dev/null 2>&1) &
    ending+=" $!"
  done
  wait $ending 2>/dev/null
  for pid in ${TDB_XVFB_PIDS:-}; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [ -n "${TDB_WINE_DIR:-}" ]; then
    rm -rf "$TDB_WINE_DIR"
  fi
}
