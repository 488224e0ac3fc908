#!/usr/bin/env bash
# Installs the dependencies, builds everything and starts the back-office
# program zolt23w on the demo company (build/demo).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
# The print bridge tiskal is found on the PATH, beside the program.
export PATH="$PWD/build/bin:$PATH"
cd build/demo && exec ../bin/zolt23w "$@"
