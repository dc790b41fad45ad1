#!/usr/bin/env bash
# Runs a test program as the older platform sees it: a copy under its own
# name, for which the Wine prefix reports Windows NT 3.51 (no notification
# area), so the program's platform flags take their "off" values.
# Usage: oldshell_run.sh TEST.exe [gtest arguments...]
set -u
exe=$1; shift
dir=$(dirname "$exe")
copy="$dir/$(basename "$exe" .exe)_oldshell.exe"
cp -f "$exe" "$copy" || exit 1
name=$(basename "$copy")
wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$name" /v Version /d nt351 /f \
  </dev/null >/dev/null 2>&1 || exit 1
TDB_EXPECT_OLDSHELL=1 wine "$copy" "$@" </dev/null
rc=$?
rm -f "$copy"
exit $rc
