#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need. Idempotent.
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libncurses-dev libsodium-dev libsqlite3-dev
  zlib1g-dev libdeflate-dev libjpeg-dev libpng-dev libfreetype-dev libfontconfig-dev
  fonts-liberation2 fonts-dejavu-core
  libcups2-dev cups-daemon cups-client libcairo2-dev
  python3 python3-dbf tmux qpdf poppler-utils zbar-tools imagemagick enscript paps ghostscript
  libreoffice-writer-nogui msmtp msmtp-mta python3-aiosmtpd xdg-utils
  qt6-base-dev xvfb libx11-dev xdotool
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
