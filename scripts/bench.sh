#!/usr/bin/env bash
# Builds the optimised host tree and runs every benchmark program in it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
TDB_TREES=bench ./scripts/build.sh >/dev/null
found=0
for b in "${TDB_BUILD:-build}"/bench/bin/bench_*; do
  [ -x "$b" ] || continue
  found=1
  echo "== $(basename "$b")"
  "$b"
done
[ $found -eq 1 ] || echo "no benchmarks built"

# The network poll: the Windows tree's transport under Wine against a private
# Dovecot, next to fetchmail.
TDB_TREES=win ./scripts/build.sh >/dev/null
. scripts/wine-env.sh
trap tdb_wine_down EXIT
tdb_wine_up
echo "== bench_netpoll"
python3 tests/netsources/bench_netpoll.py "${TDB_BUILD:-build}/win/bin/bench_netpoll_win.exe"
