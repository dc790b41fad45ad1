#!/usr/bin/env bash
# The interoperability check: one poll of each kind by the notifier under
# Wine against Dovecot, GNU mailutils' imap4d and pop3d and Cyrus IMAP, the
# same mailbox on each, every result compared with Dovecot's
# (tests/netsources/interop_polls.py). Installs or fetches the servers when
# missing.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/install-deps.sh interop
TDB_TREES=win ./scripts/build.sh >/dev/null
# Cyrus conflicts with Dovecot as a package: its programs are fetched and
# unpacked into the build tree instead (once), their libraries are the
# system's.
cyrus=${TDB_BUILD:-build}/interop/cyrus
if [ ! -x "$cyrus/root/usr/lib/cyrus/bin/master" ]; then
  rm -rf "$cyrus"
  mkdir -p "$cyrus/debs"
  (cd "$cyrus/debs" && apt-get download -q cyrus-common cyrus-imapd cyrus-pop3d >/dev/null)
  for deb in "$cyrus"/debs/*.deb; do dpkg -x "$deb" "$cyrus/root"; done
fi
export TDB_CYRUS_ROOT=$(cd "$cyrus/root" && pwd)
. scripts/wine-env.sh
trap tdb_wine_down EXIT
tdb_wine_up
TDB_BIN_DIR=$(cd "${TDB_BUILD:-build}/win/bin" && pwd) TDB_SOURCE_DIR=$PWD \
  python3 tests/netsources/interop_polls.py
