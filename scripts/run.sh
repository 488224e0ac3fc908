#!/usr/bin/env bash
# Installs the dependencies, builds everything and starts the back-office
# program zolt23w on the demo company (build/demo).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
# The print bridge tiskal is found on the PATH, beside the program.
export PATH="$PWD/build/bin:$PATH"
# Diskette drives A: and B: of the backup and drive C: (the hand-held
# terminal's "C:\ZOLT_INV", the kiosk's "C:\ZAZED") are folders beside the
# demo folder (the build regenerates build/demo, not build/diskete or
# build/c), unless ZOLT_DRIVES says otherwise.
if [[ -z "${ZOLT_DRIVES:-}" ]]; then
  mkdir -p build/diskete/A build/diskete/B build/c
  export ZOLT_DRIVES="A=$PWD/build/diskete/A;B=$PWD/build/diskete/B;C=$PWD/build/c"
fi
cd build/demo
# The fiscal test double answers the till's requests in the fiscal folder;
# it ends with zolt23w.
./FISK/TALMO.EXE --watch FISK --log FISK/log >/dev/null 2>&1 &
fiskproba=$!
status=0
../bin/zolt23w "$@" || status=$?
kill "$fiskproba" 2>/dev/null || true
wait "$fiskproba" 2>/dev/null || true
exit "$status"
