#!/usr/bin/env bash
# Checks that the packages of `install-deps.sh --for run` are all that
# building, installing and running zorb need: in a fresh Debian 12
# (bookworm) made by debootstrap, with nothing but those packages installed
# (by install-deps.sh itself), it runs scripts/run.sh as a new user would,
# without a display, then README's `cmake --install build`, and runs the
# installed zorb and its modules.
#   scripts/check-build-deps.sh [CACHE_DIR]     (default: build-test/debian12)
# The bare system is kept in CACHE_DIR/base, and the one with the packages in
# CACHE_DIR/run-HASH (HASH: of the package list), so that a second check
# only builds. Needs root and debootstrap, else it says so and does nothing;
# ZORB_SKIP_CHROOT=1 skips it too. ZORB_DEBIAN_MIRROR names another mirror.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cache=$(realpath -m "${1:-$here/build-test/debian12}")
mirror=${ZORB_DEBIAN_MIRROR:-http://deb.debian.org/debian}

say() { echo "check-build-deps: $*"; }
skip() { say "skipped: $*"; exit 0; }
[ -z "${ZORB_SKIP_CHROOT:-}" ] || skip "ZORB_SKIP_CHROOT is set"
command -v debootstrap >/dev/null || skip "debootstrap is not installed (apt-get install debootstrap)"
[ "$(id -u)" -eq 0 ] || skip "debootstrap and chroot need root"

mounted=()
# Anything mounted under the chroot is unmounted before the script ends or
# removes a directory: a bound /dev must never be deleted through it.
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" || true; done
  mounted=()
}
trap unmount_all EXIT
has_mounts() { awk -v d="$1/" 'index($2 "/", d) == 1 { found = 1 } END { exit !found }' /proc/mounts; }
remove_tree() {
  if has_mounts "$1"; then say "refusing to remove $1: something is mounted there"; exit 1; fi
  rm -rf --one-file-system "$1"
}
enter() {  # enter ROOT: mount what a Debian system expects while running in it
  local r=$1
  mount -t proc proc "$r/proc" && mounted+=("$r/proc")
  mount --bind /dev "$r/dev" && mounted+=("$r/dev")
  mount --bind /dev/pts "$r/dev/pts" && mounted+=("$r/dev/pts")
  mount -t tmpfs -o mode=1777 tmpfs "$r/dev/shm" && mounted+=("$r/dev/shm")
  mount -t tmpfs tmpfs "$r/tmp" && mounted+=("$r/tmp")
  cp -L /etc/resolv.conf "$r/etc/resolv.conf" 2>/dev/null || true
}
in_root() {  # in_root ROOT COMMAND...: a clean environment, no display
  local r=$1
  shift
  chroot "$r" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 TERM=dumb DEBIAN_FRONTEND=noninteractive "$@"
}

mkdir -p "$cache"
start=$(date +%s)
if [ ! -e "$cache/base/.zorb-complete" ]; then
  [ -e "$cache/base" ] && remove_tree "$cache/base"
  say "debootstrap bookworm (minbase) from $mirror into $cache/base"
  debootstrap --variant=minbase bookworm "$cache/base" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
    { tail -n 20 "$cache/debootstrap.log"; say "debootstrap failed (log: $cache/debootstrap.log)"; exit 1; }
  touch "$cache/base/.zorb-complete"
fi

hash=$(bash "$here/scripts/install-deps.sh" --for run --list | sha256sum | cut -c1-12)
root=$cache/run-$hash
for old in "$cache"/run-*; do
  [ -e "$old" ] && [ "$old" != "$root" ] && remove_tree "$old"
done
if [ ! -e "$root/.zorb-complete" ]; then
  [ -e "$root" ] && remove_tree "$root"
  cp -a "$cache/base" "$root"
  rm -f "$root/.zorb-complete"
  enter "$root"
  cp "$here/scripts/install-deps.sh" "$root/root/install-deps.sh"
  say "installing the packages of install-deps.sh --for run"
  in_root "$root" bash /root/install-deps.sh --for run >"$cache/install.log" 2>&1 ||
    { tail -n 30 "$cache/install.log"; say "install-deps.sh --for run failed in the fresh system"; exit 1; }
  in_root "$root" apt-get clean
  unmount_all
  touch "$root/.zorb-complete"
fi

# The sources as they are now (tracked and new files, nothing ignored).
remove_tree "$root/src"
mkdir "$root/src"
if git -C "$here" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$here" && git ls-files -z -c -o --exclude-standard | xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
    tar --null -T - -cf -) | tar -C "$root/src" -xf -
else
  tar -C "$here" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$root/src" -xf -
fi

enter "$root"
set +e
in_root "$root" bash -c '
  set -e
  cd /src
  bash scripts/run.sh
  test -s build/zorb-screenshot.png && test -s build/zorb-run.gif
  grep -q "^CMAKE_BUILD_TYPE:STRING=Release$" build/CMakeCache.txt
  cmake --install build --prefix /tmp/prefix >/dev/null
  /tmp/prefix/bin/zorb --version | head -n 1
  /tmp/prefix/bin/zorb --headless --for 2 --screenshot /tmp/installed.png /s
  test -s /tmp/installed.png
  # The modules load with these packages alone: the idle watcher looks for
  # a desktop, the Wayland host asks for a compositor (neither is there).
  /tmp/prefix/bin/zorb --idle 1 2>&1 | grep -q "cannot watch for idle: looked for"
  env WAYLAND_DISPLAY=/tmp/no-compositor /tmp/prefix/bin/zorb --for 1 /s 2>&1 |
    grep -q "no Wayland compositor answers"
' >"$cache/check.log" 2>&1
rc=$?
set -e
unmount_all
if [ "$rc" -ne 0 ]; then
  tail -n 30 "$cache/check.log"
  say "FAILED: with only the packages of install-deps.sh --for run, run.sh or the install did not work (log: $cache/check.log)"
  exit 1
fi
say "ok: $(bash "$here/scripts/install-deps.sh" --for run --list | wc -l) packages build, install and run zorb in a fresh Debian 12 ($(($(date +%s) - start)) s)"
