#!/usr/bin/env bash
# Screenshots of the notification area (the new-mail notification, the
# icon's menu, the error icon) in a virtual desktop, for a person to look at:
#   ./scripts/tray-shots.sh [FOLDER]   (default /tmp/tidbell-tray-shots)
set -uo pipefail
cd "$(dirname "$0")/.."
. scripts/shots-run.sh
tdb_shots tray-shots tests/monitor/shots_tray.py /tmp/tidbell-tray-shots fonts -- "$@"
