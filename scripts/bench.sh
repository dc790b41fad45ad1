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
