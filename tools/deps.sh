#!/usr/bin/env bash
# Installs the Debian packages the game needs to build, run and test.
# One list for everything; only what is missing is installed.
set -euo pipefail
PACKAGES=(
  build-essential cmake pkg-config
  libsdl2-dev libepoxy-dev libgl1-mesa-dri
  libbullet-dev librecast-dev libopenal-dev libsqlite3-dev
  nlohmann-json3-dev libfreetype-dev fonts-dejavu-core libstb-dev libimgui-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
  clang libclang-rt-14-dev
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q "${missing[@]}"
