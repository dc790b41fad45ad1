#!/usr/bin/env bash
# TDBREX32.DLL exports exactly the six functions, by plain names (no @N).
set -euo pipefail
dll=$1
names=$(i686-w64-mingw32-objdump -p "$dll" |
  sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort)
expected=$(printf '%s\n' deleteRegexp deleteStringObject regexpToString \
  stringMatchesRegexp stringToRegexp stringToStringObject)
if [ "$names" != "$expected" ]; then
  echo "exports differ:"; diff <(echo "$expected") <(echo "$names") || true
  exit 1
fi
echo "six plain exports"
