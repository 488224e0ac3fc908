#!/usr/bin/env bash
# Installs the dependencies, builds everything and starts the back-office
# program zolt23w on the demo company (build/demo); "scripts/run.sh kasaw"
# starts the cash-register program on the demo's second station instead
# (build/demo/STANICA2).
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
  # The installation's print program of print mode "W" (a PDF beside the RTF copy).
  mkdir -p build/c/KORVAN_WIN
  install -m 755 data/demo/c/KORVAN_WIN/WIN_PRNT.BAT build/c/KORVAN_WIN/WIN_PRNT.BAT
fi
root="$PWD"
program=zolt23w
folder=build/demo
if [[ "${1:-}" == "kasaw" ]]; then
  shift
  program=kasaw
  folder=build/demo/STANICA2
fi
cd build/demo
# The fiscal test double answers the till's requests in the fiscal folder;
# it ends with the program.
./FISK/TALMO.EXE --watch FISK --log FISK/log >/dev/null 2>&1 &
fiskproba=$!
status=0
(cd "$root/$folder" && "$root/build/bin/$program" "$@") || status=$?
kill "$fiskproba" 2>/dev/null || true
wait "$fiskproba" 2>/dev/null || true
exit "$status"
