#!/usr/bin/env bash
# The notifier against other mail servers than Dovecot: Cyrus IMAP, Courier
# and GNU mailutils (and Dovecot beside them, for comparison). Each server
# runs privately (own configuration and users in a temporary folder, POP3
# and IMAP4 on free ports of 127.0.0.1) from its Debian packages, fetched
# with `apt-get download` and unpacked with `dpkg -x` into a cache folder,
# never installed: Cyrus and Courier conflict with Dovecot. Only the
# libraries they need are installed with apt-get. Then the real
# tidbel32.exe polls each server under Wine (tests/interop/interop.py), one
# Wine prefix and display per server, the servers side by side.
#
# Prints the habits seen of each server, one line per server and check
# (pass/fail), and exits non-zero when a check failed.
#   TDB_INTEROP_SERVERS  the servers (default "cyrus courier mailutils dovecot")
#   TDB_INTEROP_DIR      the cache of unpacked servers (default build/interop)
#   TDB_INTEROP_BIN      the Windows tree's bin folder to check (default: this
#                        checkout's, built first)
set -uo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh || exit 1

servers=${TDB_INTEROP_SERVERS:-cyrus courier mailutils dovecot}
root=${TDB_BUILD:-build}
cache=$(realpath -m "${TDB_INTEROP_DIR:-$root/interop}")
mkdir -p "$cache"

packages_of() {
  case $1 in
    cyrus) echo cyrus-common cyrus-imapd cyrus-pop3d sasl2-bin ;;
    courier) echo courier-base courier-imap courier-pop courier-authdaemon courier-authlib \
                  courier-authlib-userdb ;;
    mailutils) echo mailutils-imap4d mailutils-pop3d mailutils-common libmailutils9 libmu-dbm9 ;;
  esac
}
# Libraries the unpacked packages name that the servers run here never load
# (a virus scanner, a notification daemon's transport).
unused_libraries="libclamav12 libzephyr4"

pkg_ok() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# Unpacks a server's packages into $cache/NAME/root once; the list of
# packages and versions in $cache/NAME/unpacked says what is there.
fetch() {  # name
  local name=$1 dir=$cache/$1 pkgs want
  pkgs=$(packages_of "$name")
  [ -n "$pkgs" ] || return 0
  apt-cache show $pkgs >/dev/null 2>&1 || apt-get update -q >/dev/null || return 1
  want=$(for p in $pkgs; do echo "$p $(apt-cache policy "$p" | awk '/Candidate:/ {print $2}')"; done)
  if [ -f "$dir/unpacked" ] && [ "$(cat "$dir/unpacked")" = "$want" ]; then
    return 0
  fi
  echo "fetching $name: $pkgs"
  rm -rf "$dir" && mkdir -p "$dir/debs" "$dir/root" || return 1
  (cd "$dir/debs" && apt-get download -q -o APT::Sandbox::User=root $pkgs >/dev/null) || return 1
  local deb
  for deb in "$dir"/debs/*.deb; do dpkg -x "$deb" "$dir/root" || return 1; done
  echo "$want" >"$dir/unpacked"
}

# Installs the libraries the unpacked packages depend on (those not
# unpacked themselves), when missing.
libraries() {  # name
  local pkgs need=() lib
  pkgs=$(packages_of "$1")
  [ -n "$pkgs" ] || return 0
  for lib in $(apt-cache depends --no-recommends --no-suggests $pkgs 2>/dev/null |
               awk '$1 ~ /Depends:$/ && $2 ~ /^lib/ {print $2}' | sort -u); do
    case " $pkgs $unused_libraries " in *" $lib "*) continue ;; esac
    pkg_ok "$lib" || need+=("$lib")
  done
  [ ${#need[@]} -eq 0 ] && return 0
  echo "installing libraries for $1: ${need[*]}"
  exec 9>/tmp/tidbell-apt.lock
  flock 9
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}" \
    >/dev/null
}

for s in $servers; do
  fetch "$s" || { echo "$s: cannot fetch its packages"; exit 1; }
  libraries "$s" || { echo "$s: cannot install its libraries"; exit 1; }
done

if [ -n "${TDB_INTEROP_BIN:-}" ]; then
  bin=$(realpath "$TDB_INTEROP_BIN")
else
  TDB_TREES=win ./scripts/build.sh >"$cache/build.log" 2>&1 || {
    tail -n 30 "$cache/build.log"; exit 1; }
  bin=$(realpath "$root/win/bin")
fi

set -- $servers
. scripts/wine-env.sh
trap tdb_wine_down EXIT
tdb_wine_slots_up $# || exit 1
export TDB_BIN_DIR=$bin TDB_SOURCE_DIR=$PWD
status=0
pids=
for p in $TDB_WINE_PREFIXES; do
  s=${1}; shift
  rm -f "$cache/$s.out"
  (WINEPREFIX=$p DISPLAY=$(cat "${p%/prefix}/display") \
     python3 tests/interop/interop.py "$s" "$cache" >"$cache/$s.out" 2>&1) &
  pids+=" $!:$s"
done
passed=0; failed=0
for entry in $pids; do
  s=${entry#*:}
  wait "${entry%%:*}" || status=1
  cat "$cache/$s.out"
  passed=$((passed + $(grep -cE "^$s [a-z0-9-]+ pass " "$cache/$s.out")))
  failed=$((failed + $(grep -cE "^$s [a-z0-9-]+ fail " "$cache/$s.out")))
  # A server whose rig did not come up ran no check: it counts as one.
  grep -qE "^$s: [0-9]+ passed" "$cache/$s.out" || { echo "$s did not run"; failed=$((failed + 1)); }
done
echo "interop: $passed passed, $failed failed"
exit $status
