#!/usr/bin/env bash
# Configures and builds the Windows tree (build/win) and the sanitizer host
# tree (build/host). Incremental: quick when nothing changed.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${TDB_JOBS:-$(nproc)}
trees=${TDB_TREES:-"win host"}
for tree in $trees; do
  case $tree in
    win)   args=(-DCMAKE_TOOLCHAIN_FILE=$PWD/cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release) ;;
    host)  args=(-DTDB_HOST=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
    bench) args=(-DTDB_HOST=ON -DTDB_SANITIZE=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release) ;;
    *) echo "unknown tree $tree" >&2; exit 2 ;;
  esac
  if [ ! -f build/$tree/build.ninja ]; then
    cmake -S . -B build/$tree -G Ninja "${args[@]}" >/dev/null
  fi
  cmake --build build/$tree -j "$jobs"
done
