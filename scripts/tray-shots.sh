#!/usr/bin/env bash
# Screenshots of the notification area (the new-mail notification, the
# icon's menu, the error icon) in a virtual desktop, for a person to look at:
#   ./scripts/tray-shots.sh [FOLDER]   (default /tmp/tidbell-tray-shots)
# Builds like demo.sh; the pictures are not kept in the repository.
set -uo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh || exit 1
command -v import >/dev/null || { echo "tray-shots: needs imagemagick" >&2; exit 1; }
TDB_TREES=win ./scripts/build.sh || exit 1
root=${TDB_BUILD:-build}
case $root in /*) ;; *) root=$PWD/$root ;; esac
folder=${1:-/tmp/tidbell-tray-shots}
. scripts/wine-env.sh
trap tdb_wine_down EXIT
TDB_FORCE_XVFB=1 tdb_wine_up
tdb_wine_fonts
TDB_SOURCE_DIR=$PWD TDB_BIN_DIR=$root/win/bin python3 tests/monitor/shots_tray.py "$folder"
