#!/usr/bin/env bash
# Installs the dependencies, builds everything and starts the back-office
# program on the demo company (build/demo).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
if [ -x build/bin/zolt23w ] && [ -d build/demo ]; then
  cd build/demo && exec ../bin/zolt23w "$@"
fi
exec build/bin/platform-demo "$@"
