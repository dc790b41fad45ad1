# Sourced by the test and demo scripts: a throwaway Wine prefix (never the
# user's ~/.wine), Xvfb when there is no display, and a warm persistent
# wineserver. tdb_wine_down undoes it all.

tdb_wine_up() {
  TDB_WINE_DIR=$(mktemp -d /tmp/tidbell-wine.XXXXXX)
  export WINEPREFIX=$TDB_WINE_DIR/prefix
  export WINEARCH=win32
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEDEBUG=${WINEDEBUG:--all}
  TDB_XVFB_PID=
  if [ -z "${DISPLAY:-}" ] || [ -n "${TDB_FORCE_XVFB:-}" ]; then
    # -displayfd lets the server pick a free display itself, so runs started at
    # the same moment never share one.
    local fifo=$TDB_WINE_DIR/display
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" </dev/null >/dev/null 2>&1 &
    TDB_XVFB_PID=$!
    local n
    read -r -t 20 n <"$fifo" || n=
    rm -f "$fifo"
    if [ -z "$n" ]; then
      echo "Xvfb did not start" >&2
      return 1
    fi
    export DISPLAY=:$n
  fi
  wineboot -i </dev/null >"$TDB_WINE_DIR/wineboot.log" 2>&1
  wineserver -w
  # Keep one wineserver alive for the whole run; the redirections matter, or
  # it holds the caller's pipes open.
  wineserver -p </dev/null >/dev/null 2>&1
  wine cmd /c exit </dev/null >/dev/null 2>&1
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
  if [ -n "${WINEPREFIX:-}" ]; then
    wineserver -k >/dev/null 2>&1 || true
  fi
  if [ -n "${TDB_XVFB_PID:-}" ]; then
    kill "$TDB_XVFB_PID" 2>/dev/null || true
    wait "$TDB_XVFB_PID" 2>/dev/null || true
  fi
  if [ -n "${TDB_WINE_DIR:-}" ]; then
    rm -rf "$TDB_WINE_DIR"
  fi
}
