#!/usr/bin/env bash
# Screenshots of the header list with German, Czech and Russian UTF-8
# subjects under the ANSI code pages 1252 and 1251, for a person to look at:
#   ./scripts/charset-shots.sh [FOLDER]   (default /tmp/tidbell-shots)
# Builds like demo.sh; the pictures are not kept in the repository.
set -uo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh || exit 1
command -v import >/dev/null || { echo "charset-shots: needs imagemagick" >&2; exit 1; }
TDB_TREES=win ./scripts/build.sh || exit 1
root=${TDB_BUILD:-build}
case $root in /*) ;; *) root=$PWD/$root ;; esac
folder=${1:-/tmp/tidbell-shots}
. scripts/wine-env.sh
trap tdb_wine_down EXIT
TDB_FORCE_XVFB=1 tdb_wine_up
TDB_SOURCE_DIR=$PWD TDB_BIN_DIR=$root/win/bin python3 tests/headers/shots_charsets.py "$folder"
