#!/usr/bin/env bash
# Configures and builds the Windows tree (build/win: deliverables and tests,
# posix-thread runtime), the sanitizer host tree (build/host) and the dist
# tree (build/dist: the shipped files, win32-thread runtime). Incremental:
# quick when nothing changed.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${TDB_JOBS:-$(nproc)}
trees=${TDB_TREES:-"win host dist"}
# TDB_BUILD: root of the build trees (default build/); TDB_ONLY: a
# semicolon-separated list of folders to build alone (for working on one part);
# TDB_FUZZ_SECONDS: how long each fuzz target runs under ctest (default 20).
root=${TDB_BUILD:-build}
for tree in $trees; do
  case $tree in
    win)   args=(-DCMAKE_TOOLCHAIN_FILE=$PWD/cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release) ;;
    dist)  args=(-DCMAKE_TOOLCHAIN_FILE=$PWD/cmake/mingw-i686-win32.cmake -DCMAKE_BUILD_TYPE=Release) ;;
    host)  args=(-DTDB_HOST=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
    bench) args=(-DTDB_HOST=ON -DTDB_SANITIZE=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release) ;;
    *) echo "unknown tree $tree" >&2; exit 2 ;;
  esac
  # Configured on every run with both narrowing values as they are now
  # (empty: the defaults), so a narrowed run never narrows the next one.
  cmake -S . -B $root/$tree -G Ninja "${args[@]}" \
    "-DTDB_ONLY=${TDB_ONLY:-}" "-DTDB_FUZZ_SECONDS=${TDB_FUZZ_SECONDS:-}" >/dev/null
  cmake --build $root/$tree -j "$jobs"
done
