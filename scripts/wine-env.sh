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
    local n
    for n in $(seq 91 140); do
      [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ] || break
    done
    Xvfb :$n -screen 0 1024x768x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
    TDB_XVFB_PID=$!
    export DISPLAY=:$n
    local i
    for i in $(seq 1 50); do
      [ -e /tmp/.X11-unix/X$n ] && break
      sleep 0.1
    done
  fi
  wineboot -i </dev/null >"$TDB_WINE_DIR/wineboot.log" 2>&1
  wineserver -w
  # Keep one wineserver alive for the whole run; the redirections matter, or
  # it holds the caller's pipes open.
  wineserver -p </dev/null >/dev/null 2>&1
  wine cmd /c exit </dev/null >/dev/null 2>&1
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
