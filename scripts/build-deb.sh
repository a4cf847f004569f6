#!/usr/bin/env bash
# Builds the Debian package from a scratch copy of the tree and checks it:
#   scripts/build-deb.sh [OUT_DIR] [--chroot BASE]
# The copy holds the tracked files and the new ones git does not ignore,
# so that the source tree is left exactly as it was. dpkg-buildpackage
# -us -uc -b builds zorb_*.deb into OUT_DIR (default build-deb/), and
# lintian checks it (with --fail-on error,warning: every warning is either
# mended or answered in debian/zorb.lintian-overrides with its reason).
# With --chroot BASE (a bare Debian 12 made by debootstrap, as
# check-build-deps.sh keeps in build-test/debian12/base; needs root) a copy
# of BASE installs the package with apt-get install ./zorb_*.deb, and the
# installed zorb runs, finds its modules and adds itself to XScreenSaver's
# list; the copy is removed afterwards.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-"$here/build-deb"}
base=
if [ "${2:-}" = --chroot ]; then
  base=$(realpath "${3:?--chroot needs the directory of a bare Debian 12}")
  [ -e "$base/.zorb-complete" ] || { echo "build-deb: $base is not a complete debootstrap (check-build-deps.sh makes one)" >&2; exit 1; }
  [ "$(id -u)" = 0 ] || { echo "build-deb: --chroot needs root" >&2; exit 1; }
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
for tool in dpkg-buildpackage dh lintian; do
  command -v "$tool" >/dev/null || { echo "build-deb: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

# The package builds from what README and install-deps.sh --for run list.
want=$(bash "$here/scripts/install-deps.sh" --for run --list | grep -vx 'build-essential\|g++' | sort)
have=$(sed -n '/^Build-Depends:/,/^$/p' "$here/debian/control" | tail -n +2 | tr -d ' ,' |
  grep -v '^debhelper-compat' | grep . | sort)
[ "$want" = "$have" ] || { echo "build-deb: debian/control's Build-Depends differ from install-deps.sh --for run:" >&2
  diff <(echo "$want") <(echo "$have") >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zorb-deb.XXXXXX")
lint_tmp=
trap 'rm -rf -- "$scratch" ${lint_tmp:+"$lint_tmp"}' EXIT
mkdir "$scratch/zorb"
(cd "$here" && git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
  tar --null -T - -cf -) | tar -xf - -C "$scratch/zorb"

echo "== dpkg-buildpackage -us -uc -b (in $scratch/zorb)"
(cd "$scratch/zorb" && DEB_BUILD_OPTIONS="parallel=$(nproc) ${DEB_BUILD_OPTIONS:-}" \
  dpkg-buildpackage -us -uc -b) >"$out/dpkg-buildpackage.log" 2>&1 ||
  { tail -40 "$out/dpkg-buildpackage.log" >&2; echo "build-deb: dpkg-buildpackage failed (log: $out/dpkg-buildpackage.log)" >&2; exit 1; }
rm -f "$out"/zorb_*.deb "$out"/zorb-dbgsym_*.deb "$out"/zorb_*.changes "$out"/zorb_*.buildinfo
mv "$scratch"/zorb_*.deb "$scratch"/zorb_*.changes "$scratch"/zorb_*.buildinfo "$out"/
mv "$scratch"/zorb-dbgsym_*.deb "$out"/ 2>/dev/null || true
ls "$out"/zorb_*.deb

echo "== lintian"
# Root may run lintian, but lintian says so in a warning of its own.
lintian_user=()
[ "$(id -u)" = 0 ] && command -v runuser >/dev/null && id nobody >/dev/null 2>&1 &&
  chmod -R a+rX "$out" && lintian_user=(runuser -u nobody --)
changes=$(ls "$out"/zorb_*.changes)
# lintian's scratch files (its mldbm-elf-* caches) in a folder of ours,
# removed with it, not left in /tmp.
lint_tmp=$(mktemp -d "${TMPDIR:-/tmp}/zorb-lintian.XXXXXX")
[ "${#lintian_user[@]}" -eq 0 ] || chown nobody "$lint_tmp"
"${lintian_user[@]}" env TMPDIR="$lint_tmp" lintian --fail-on error,warning --display-info --show-overrides "$changes" |
  tee "$out/lintian.log"
rm -rf -- "$lint_tmp"
lint_tmp=

[ -n "$base" ] || exit 0

echo "== apt-get install ./zorb_*.deb in a fresh Debian 12"
root=$scratch/root
mounted=()
# Whatever is mounted in the copy is unmounted before it is removed: a
# bound /dev must never be deleted through it.
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" || true; done
  mounted=()
}
trap 'unmount_all; rm -rf --one-file-system -- "$scratch"' EXIT
cp -a "$base" "$root"
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
mount --bind /dev "$root/dev" && mounted+=("$root/dev")
mount -t tmpfs tmpfs "$root/tmp" && mounted+=("$root/tmp")
cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
mkdir -p "$root/root/deb"
cp "$out"/zorb_*_"$(dpkg --print-architecture)".deb "$root/root/deb/"
set +e
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
  DEBIAN_FRONTEND=noninteractive bash -c '
  set -e
  cd /root/deb
  apt-get update -q
  apt-get install -y -q --no-install-recommends ./zorb_*.deb
  zorb --version | head -n 1
  zorb --headless --for 2 --screenshot /tmp/installed.png /s
  test -s /tmp/installed.png
  # The modules load from the package alone.
  zorb --idle 1 2>&1 | grep -q "cannot watch for idle: looked for"
  env WAYLAND_DISPLAY=/tmp/no-compositor zorb --for 1 /s 2>&1 | grep -q "no Wayland compositor answers"
  test -L /usr/libexec/xscreensaver/zorb && test -x /usr/libexec/xscreensaver/zorb
  test -f /usr/share/xscreensaver/config/zorb.xml
  test ! -e /etc/systemd/user/graphical-session.target.wants/zorb-idle.service
  mkdir /tmp/home && HOME=/tmp/home zorb --xscreensaver-add
  grep -q "zorb --root" /tmp/home/.xscreensaver
' >"$out/chroot.log" 2>&1
rc=$?
set -e
unmount_all
if [ "$rc" != 0 ]; then
  tail -n 30 "$out/chroot.log" >&2
  echo "build-deb: FAILED: the package does not install or run in a fresh Debian 12 (log: $out/chroot.log)" >&2
  exit 1
fi
echo "build-deb: ok: $(sed -n 's/^zorb \([0-9]\)/zorb \1/p' "$out/chroot.log" | head -n1) installed by apt-get in a fresh Debian 12 and runs"
