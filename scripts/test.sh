#!/usr/bin/env bash
# The whole check: installs what is missing, builds both trees, runs the host
# tests (sanitizers, fuzz targets) and the Windows tests under Wine, headless.
# Ends with one line "N passed, N failed; test cases: N passed, N failed".
# TDB_BUILD, TDB_ONLY (see build.sh) and TDB_CTEST_ARGS (say "-R regex")
# narrow a run while working on one part.
#
# Both trees run TDB_JOBS tests at once (default: the number of cores). The
# Windows tests run side by side in TDB_WINE_JOBS slots (default TDB_JOBS):
# each slot is a Wine prefix of its own, copied from one booted prefix, with
# its own persistent wineserver and its own Xvfb display (scripts/wine-env.sh).
# ctest hands the slots out (a file of resources; every Windows test holds
# one slot, see tdb_wine_slots in cmake/tidbell.cmake), so no two tests ever
# share a prefix or a screen; scripts/wine-slot and scripts/wine-run point a
# test at its slot's WINEPREFIX and DISPLAY.
set -uo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh || exit 1
./scripts/build.sh || exit 1

jobs=${TDB_JOBS:-$(nproc)}
wine_jobs=${TDB_WINE_JOBS:-$jobs}
. scripts/wine-env.sh
trap tdb_wine_down EXIT
tdb_wine_slots_up "$wine_jobs" || exit 1

root=${TDB_BUILD:-build}
total_pass=0; total_fail=0
case_pass=0; case_fail=0
run_ctest() {  # tree, extra ctest args...
  local tree=$1; shift
  local log=$root/$tree/ctest.log
  (cd $root/$tree && ctest --output-on-failure --no-tests=ignore ${TDB_CTEST_ARGS:-} "$@") </dev/null 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n1)
  if [ -n "$line" ]; then
    local failed=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
    local all=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
    total_pass=$((total_pass + all - failed)); total_fail=$((total_fail + failed))
  elif [ "$rc" -ne 0 ]; then
    total_fail=$((total_fail + 1))
  fi
  local cases
  cases=$(python3 scripts/count-cases.py "$root/$tree/Testing/Temporary/LastTest.log")
  case_pass=$((case_pass + ${cases% *})); case_fail=$((case_fail + ${cases#* }))
  return $rc
}

status=0
run_ctest host -j "$jobs" || status=1
run_ctest win -j "$wine_jobs" || status=1
# The shipped files' import tables.
run_ctest dist || status=1
echo "${total_pass} passed, ${total_fail} failed; test cases: ${case_pass} passed, ${case_fail} failed"
exit $status
