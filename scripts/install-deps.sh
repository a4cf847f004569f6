#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Zorb need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential g++ clang cmake git pkg-config ca-certificates
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libpng-dev libgif-dev libx11-dev libxext-dev libxfixes-dev libxinerama-dev
  libxdamage-dev libx11-xcb-dev libxcb-shm0-dev
  libpixman-1-dev
  # The painting benchmark alone (bench/): its SDL2 blit comparison.
  libsdl2-dev
  libclang-rt-14-dev
  python3 python3-pil fonts-dejavu-core
  xvfb xserver-xephyr xdotool x11-apps x11-utils imagemagick openbox
  xscreensaver xscreensaver-data
  libxml2-utils man-db mandoc desktop-file-utils
  libxinerama-dev libxrandr-dev
  sway swayidle grim wtype libwayland-dev wayland-protocols libwayland-bin
  libsystemd-dev plasma-wayland-protocols dbus systemd libxss-dev procps
  libvips-dev libimagequant-dev libvips-tools pngquant
  libxkbcommon-dev x11proto-dev xkb-data
)

if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
else
  SUDO=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
