#!/usr/bin/env bash
# Screenshots of the notifier's window (the picture and the header list) at
# 96, 120 and 144 DPI, for a person to look at:
#   ./scripts/dpi-shots.sh [FOLDER]   (default /tmp/tidbell-dpi-shots)
# Builds like demo.sh; the pictures are not kept in the repository.
set -uo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh || exit 1
command -v import >/dev/null || { echo "dpi-shots: needs imagemagick" >&2; exit 1; }
TDB_TREES=win ./scripts/build.sh || exit 1
root=${TDB_BUILD:-build}
case $root in /*) ;; *) root=$PWD/$root ;; esac
folder=${1:-/tmp/tidbell-dpi-shots}
. scripts/wine-env.sh
trap tdb_wine_down EXIT
TDB_FORCE_XVFB=1 tdb_wine_up
tdb_wine_fonts
TDB_SOURCE_DIR=$PWD TDB_BIN_DIR=$root/win/bin python3 tests/monitor/shots_dpi.py "$folder"
