#!/usr/bin/env bash
# Starts the notifier on a demo mailbox. The notifier itself is still a shell,
# so for now this only installs and builds.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
echo "The notifier is not built yet: the demo arrives with it."
