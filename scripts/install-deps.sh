#!/usr/bin/env bash
# Installs the Debian packages Zorb needs: scripts/install-deps.sh [--for run|test] [--list]
#   --for run   building and running zorb (scripts/run.sh, README's install);
#   --for test  that and everything the tests, the second compiler, the
#               fuzzing, the benchmarks and the documentation's media need
#               (scripts/test-all.sh); the default.
#   --list      print the packages, one a line, and install nothing.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

# Building and running: the compiler, CMake, and the libraries of the build
# (their run-time libraries come with them).
run_packages=(
  build-essential g++ cmake pkg-config
  libpng-dev libgif-dev
  libx11-dev libxext-dev libxfixes-dev libxinerama-dev libxcb1-dev libx11-xcb-dev libxcb-shm0-dev
  libwayland-dev libwayland-bin wayland-protocols plasma-wayland-protocols
  libxkbcommon-dev xkb-data libsystemd-dev
  libvips-dev libimagequant-dev
  # XRender (the server scales kept pictures) and MIT-SCREEN-SAVER (the
  # server's own blanking).
  libxrender-dev libxss-dev
)

# Only for the tests, the sanitizer and fuzzing builds, the benchmarks and
# the media of the documentation.
test_packages=(
  clang git ca-certificates
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libxdamage-dev libxrandr-dev
  libpixman-1-dev
  # The painting benchmark alone (bench/): its SDL2 blit comparison.
  libsdl2-dev
  libclang-rt-14-dev llvm-14
  python3 python3-pil fonts-dejavu-core
  xvfb xauth xserver-xephyr xdotool x11-apps x11-utils imagemagick openbox
  xscreensaver xscreensaver-data
  libxml2-utils man-db mandoc desktop-file-utils
  sway swayidle grim wtype
  dbus systemd procps
  libvips-tools pngquant
  x11proto-dev
  debootstrap
  # The real compositors, lockers and inhibitors the saver and the idle
  # watcher are tested against.
  mutter kwin-wayland swaylock xsecurelock mpv x11-xserver-utils
  # The Debian package, its checks and the AppStream metadata's.
  debhelper dpkg-dev fakeroot lintian devscripts appstream
  # The reduced-motion test: GNOME's settings (gsettings, dconf's service,
  # the schemas) on a private session bus, and its stand-in portal (GDBus).
  libglib2.0-bin dconf-service gsettings-desktop-schemas python3-gi
)

purpose=test
list_only=0
while [ "$#" -gt 0 ]; do
  case $1 in
    --for) purpose=${2:-}; shift 2 || true ;;
    --for=*) purpose=${1#--for=}; shift ;;
    --list) list_only=1; shift ;;
    *) echo "usage: $0 [--for run|test] [--list]" >&2; exit 2 ;;
  esac
done
case $purpose in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "install-deps: --for takes run or test, not '$purpose'" >&2; exit 2 ;;
esac

if [ "$list_only" -eq 1 ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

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
  echo "install-deps: all packages present ($purpose)"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
