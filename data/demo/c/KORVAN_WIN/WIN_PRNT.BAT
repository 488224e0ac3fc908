#!/bin/sh
# WIN_PRNT.BAT - the demo installation's print program of print mode "W":
# the RTF copy of a report (first argument) becomes a PDF beside it, named
# as the copy with ".pdf". The number of copies (second) and the caller
# (third) are not needed for a file; the access code on standard input is
# read and not kept.
rtf="$1"
cat >/dev/null
if [ -z "$rtf" ] || [ ! -f "$rtf" ]; then
  echo "WIN_PRNT: nema datoteke $rtf" >&2
  exit 2
fi
if ! command -v soffice >/dev/null 2>&1; then
  echo "WIN_PRNT: LibreOffice (soffice) nije instaliran - PDF se ne može napraviti" >&2
  exit 3
fi
dir=$(dirname "$rtf")
base=$(basename "$rtf")
base=${base%.*}
# The copy's extension tells LibreOffice that it reads RTF.
tmp="$dir/$base.rtf"
cp "$rtf" "$tmp" || exit 4
soffice "-env:UserInstallation=file:///tmp/zolt-win-prnt-$(id -u)" --headless --convert-to pdf \
  --outdir "$dir" "$tmp" >/dev/null 2>&1
status=$?
rm -f "$tmp"
[ $status -eq 0 ] && [ -f "$dir/$base.pdf" ] || exit 5
