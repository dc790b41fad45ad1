#!/usr/bin/env bash
# Screenshots of the notifier's window (the picture and the header list) at
# 96, 120 and 144 DPI, for a person to look at:
#   ./scripts/dpi-shots.sh [FOLDER]   (default /tmp/tidbell-dpi-shots)
set -uo pipefail
cd "$(dirname "$0")/.."
. scripts/shots-run.sh
tdb_shots dpi-shots tests/monitor/shots_dpi.py /tmp/tidbell-dpi-shots fonts -- "$@"
