#!/usr/bin/env bash
# The notifier on a demo mailbox: installs and builds like test.sh, prepares
# a configuration and an empty mailbox in a temporary folder, starts
# tidbel32.exe under Wine in a virtual desktop with a notification area, and
# delivers a few messages so you see mail arrive (caption "Mail: N", icon,
# beep). The trace of the notifier is printed as it happens.
#
# TDB_DEMO_SECONDS (default 60): how long the demo runs before it stops the
# notifier with killtd32.exe. Ctrl+C ends it earlier. Nothing outlives it.
# With no DISPLAY the desktop is drawn on a hidden Xvfb screen.
set -uo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh || exit 1
TDB_TREES=win ./scripts/build.sh || exit 1

root=${TDB_BUILD:-build}
case $root in /*) ;; *) root=$PWD/$root ;; esac
bin=$root/win/bin
for exe in tidbel32.exe killtd32.exe tdbdbwin.exe; do
  [ -f "$bin/$exe" ] || { echo "demo: $bin/$exe is missing" >&2; exit 1; }
done
seconds=${TDB_DEMO_SECONDS:-60}

. scripts/wine-env.sh
demo=$(mktemp -d /tmp/tidbell-demo.XXXXXX)
notifier=; listener=
finish() {
  trap - EXIT INT TERM
  if [ -n "$notifier" ] && kill -0 "$notifier" 2>/dev/null; then
    timeout 60 wine "$bin/killtd32.exe" </dev/null >/dev/null 2>&1
    wait "$notifier" 2>/dev/null
    echo "demo: notifier ended with exit code $?"
  fi
  if [ -n "$listener" ]; then
    : >"$demo/listen.stop"
    wait "$listener" 2>/dev/null
  fi
  tdb_wine_down
  rm -rf "$demo"
}
trap finish EXIT INT TERM
tdb_wine_up
tdb_wine_fonts

winpath() { echo "Z:$(realpath "$1" | tr / '\\')"; }

# A virtual desktop with a task bar and notification area. It needs a name of
# its own: "Default" is the desktop the prefix's start-up already made, on the
# bare X screen, and Wine would keep using that one.
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v TidbellDemo /d 800x600 /f \
  </dev/null >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops\TidbellDemo' /v EnableShell \
  /t REG_DWORD /d 1 /f </dev/null >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d TidbellDemo /f \
  </dev/null >/dev/null 2>&1

mbox=$demo/inbox.mbx
: >"$mbox"
ini=$demo/tidbell.ini
printf '[Tidbell]\r\nTidbellVersion=4.2a\r\nMessageSource=0\r\nMailFile=%s\r\nPollInterval=5\r\nWindowCaption=Mail: %%n\r\nShowHeaders=TRUE\r\nWindowAction=0\r\nSoundOption=0\r\nPosition=200,150\r\n' \
  "$(winpath "$mbox")" >"$ini"

# The notifier's trace, printed as it comes.
# The notifier writes its trace in the ANSI code page of the locale Wine runs
# in; the listener, in the same locale, turns it into UTF-8, and the filter
# below into the terminal's own encoding.
wine "$bin/tdbdbwin.exe" --utf8 --out "$(winpath "$demo")\\trace.txt" \
  --ready "$(winpath "$demo")\\listen.ready" --stop "$(winpath "$demo")\\listen.stop" \
  </dev/null >/dev/null 2>&1 &
listener=$!
for _ in $(seq 1 200); do [ -e "$demo/listen.ready" ] && break; sleep 0.1; done
: >>"$demo/trace.txt"
tail -n +1 -f "$demo/trace.txt" --pid=$$ 2>/dev/null | python3 -u -c '
import re, sys
sys.stdout.reconfigure(errors="replace")
for raw in sys.stdin.buffer:
    m = re.match(rb"[0-9]+ Tidbell: (.*)", raw.rstrip(b"\n"))
    if m:
        print("  trace: " + m.group(1).decode("utf-8", "replace"), flush=True)
' &

wine "$bin/tidbel32.exe" "$(winpath "$ini")" </dev/null >/dev/null 2>&1 &
notifier=$!
echo "demo: notifier started on $mbox (display $DISPLAY)"

deliver() {  # number, sender, subject
  {
    printf 'From %s %s\n' "$2" "$(LC_ALL=C date -u '+%a %b %e %H:%M:%S %Y')"
    printf 'From: %s\nSubject: %s\nDate: %s\n\n' "$2" "$3" "$(LC_ALL=C date -R)"
    printf 'Message %s of the Tidbell demo.\n\n' "$1"
  } >>"$mbox"
  echo "demo: delivered message $1 from $2"
}

start=$SECONDS
sleep 8;  deliver 1 "ada@example.org" "Welcome to the demo"
sleep 10; deliver 2 "grace@example.org" "=?ISO-8859-1?Q?Gr=FC=DFe?= from an encoded subject"
sleep 10; deliver 3 "jurgen@example.de" "Grüße aus Köln, in UTF-8"
sleep 10; deliver 4 "linus@example.org" "=?UTF-8?Q?P=C5=99=C3=AD=C5=A1t=C3=AD_t=C3=BDden?=: the last message"
while [ $((SECONDS - start)) -lt "$seconds" ] && kill -0 "$notifier" 2>/dev/null; do
  sleep 1
done
echo "demo: stopping the notifier"
