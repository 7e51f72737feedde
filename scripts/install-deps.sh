#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running Pyrovane need.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build git
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-multimedia-dev libqt6svg6 libgl-dev libvulkan-dev libxkbcommon-dev
  libpugixml-dev libburn-dev libisofs-dev libisoburn-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libavfilter-dev libavdevice-dev
  libtag1-dev libudfread-dev
  libgtest-dev libgmock-dev googletest
  dvdauthor lsdvd
  xorriso genisoimage p7zip-full udftools ffmpeg
  zlib1g-dev libcdio-utils cuetools bchunk vcdimager dmg2img ccd2iso nrg2iso
  clang libclang-rt-14-dev
  xvfb xauth fonts-dejavu-core
  xdotool python3-gi gir1.2-glib-2.0 openssl
)

SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
