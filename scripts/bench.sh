#!/usr/bin/env bash
# Builds the optimised host tree and runs every benchmark program in it, then
# the network benchmark: the notifier under Wine against a private Dovecot
# behind a delaying proxy, next to a pipelining reference client. Arguments
# narrow the network benchmark to the poll kinds whose title holds one of
# them (./scripts/bench.sh POP3 kept-open).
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

TDB_TREES=win ./scripts/build.sh >/dev/null
. scripts/wine-env.sh
trap tdb_wine_down EXIT
tdb_wine_up
echo "== network polls"
TDB_BIN_DIR=$(cd "${TDB_BUILD:-build}/win/bin" && pwd) TDB_SOURCE_DIR=$PWD \
  python3 tests/netsources/bench_polls.py "$@"
