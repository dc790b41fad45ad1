#!/usr/bin/env bash
# The interoperability check: one poll of each kind by the notifier under
# Wine against Dovecot and against GNU mailutils' imap4d and pop3d, the same
# mailbox on each, every result compared with Dovecot's
# (tests/netsources/interop_polls.py). Installs the servers when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/install-deps.sh interop
TDB_TREES=win ./scripts/build.sh >/dev/null
. scripts/wine-env.sh
trap tdb_wine_down EXIT
tdb_wine_up
TDB_BIN_DIR=$(cd "${TDB_BUILD:-build}/win/bin" && pwd) TDB_SOURCE_DIR=$PWD \
  python3 tests/netsources/interop_polls.py
