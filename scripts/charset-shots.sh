#!/usr/bin/env bash
# Screenshots of the header list with German, Czech and Russian UTF-8
# subjects under the ANSI code pages 1252 and 1251, for a person to look at:
#   ./scripts/charset-shots.sh [FOLDER]   (default /tmp/tidbell-shots)
set -uo pipefail
cd "$(dirname "$0")/.."
. scripts/shots-run.sh
tdb_shots charset-shots tests/headers/shots_charsets.py /tmp/tidbell-shots -- "$@"
