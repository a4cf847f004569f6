# Shared by the Wayland end-to-end tests; sourced after lib.sh. Each test
# gets its own headless sway (wlroots) as an unprivileged user: sway
# refuses to run as root, so when the tests run as root sway and every
# client (zorb, grim, swaymsg, wtype, the pointer helper) run as nobody,
# with an XDG_RUNTIME_DIR of mode 0700 owned by that user. A machine where
# the compositor cannot start skips the test (exit 77).

for tool in sway swaymsg grim wtype wayland-scanner setpriv cc pkg-config; do
  command -v "$tool" >/dev/null || skip "$tool is missing (bash scripts/install-deps.sh installs it)"
done
pkg-config --exists wayland-client || skip "libwayland-dev is missing (bash scripts/install-deps.sh installs it)"

# Everything the user must reach lives under WL, which that user owns.
WL=$(mktemp -d /tmp/zorb-wl.XXXXXX)
chmod 755 "$WL"
mkdir -m 700 "$WL/run"
mkdir "$WL/home" "$WL/windows"
# The executable, where that user can run it, with its modules where it
# looks for them (as lib/zorb is to bin/ once installed).
mkdir "$WL/app"
cp "$ZORB" "$WL/app/zorb"
wl_libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$BUILD/CMakeCache.txt")
wl_moddir=$BUILD/${wl_libdir:-lib}/zorb
wl_modrel=$(realpath -m --relative-to="$BUILD/app" "$wl_moddir")
mkdir -p "$(realpath -m "$WL/app/$wl_modrel")"
cp "$wl_moddir"/*.so "$(realpath -m "$WL/app/$wl_modrel")/"
if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody:nogroup "$WL"
  AS_USER=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
else
  AS_USER=()
fi
WL_ZORB=$WL/app/zorb
WL_WINDIR=$WL/windows

wl_cleanup() {
  cleanup
  rm -rf "$WL"
}
trap wl_cleanup EXIT

# The client side: "${CLIENT[@]}" COMMAND runs COMMAND as the user, on the
# compositor (set by start_sway).
CLIENT=()

# start_sway [OUTPUTS [SIZES [SCALE]]]: a headless sway with OUTPUTS
# (default 1) outputs side by side, of 1024x768 device pixels or of the
# sizes SIZES lists ("1280x800 1024x768"), at SCALE (default 1); its display
# in WAYLAND_DISPLAY.
start_sway() {
  local outputs=${1:-1} scale=${3:-1} i x=0 size
  local sizes=(${2:-})
  {
    echo "xwayland disable"
    echo "default_border none"
    for i in $(seq 1 "$outputs"); do
      size=${sizes[$((i - 1))]:-1024x768}
      echo "output HEADLESS-$i resolution $size scale $scale position $x 0"
      x=$((x + ${size%x*} / scale))
    done
  } >"$WL/sway.conf"
  "${AS_USER[@]}" env -i HOME="$WL/home" XDG_RUNTIME_DIR="$WL/run" PATH=/usr/bin:/bin \
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman WLR_HEADLESS_OUTPUTS="$outputs" \
    sway -c "$WL/sway.conf" >"$TMP/sway.log" 2>&1 &
  PIDS+=($!)
  SWAY_PID=$!
  local sock="" ipc=""
  for i in $(seq 1 "$(tries 0.1)"); do
    sock=$(find "$WL/run" -maxdepth 1 -name 'wayland-*' -type s 2>/dev/null | head -n1)
    ipc=$(find "$WL/run" -maxdepth 1 -name 'sway-ipc.*.sock' -type s 2>/dev/null | head -n1)
    [ -n "$sock" ] && [ -n "$ipc" ] && break
    alive "$SWAY_PID" || break
    sleep 0.1
  done
  [ -n "$sock" ] && [ -n "$ipc" ] && alive "$SWAY_PID" ||
    skip "headless sway cannot start here: $(tail -n 3 "$TMP/sway.log" | tr '\n' ' ')"
  # The display under a name of the tests' own.
  WAYLAND_DISPLAY=zorb-wl-1
  ln -s "$(basename "$sock")" "$WL/run/$WAYLAND_DISPLAY"
  CLIENT=("${AS_USER[@]}" env -i HOME="$WL/home" XDG_RUNTIME_DIR="$WL/run" PATH=/usr/bin:/bin
    WAYLAND_DISPLAY="$WAYLAND_DISPLAY" SWAYSOCK="$ipc")
  # A sanitizer build keeps its settings.
  local v
  for v in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
    [ -z "${!v:-}" ] || CLIENT+=("$v=${!v}")
  done
  for i in $(seq 1 "$(tries 0.1)"); do
    [ "$(wl_outputs | wc -l)" -eq "$outputs" ] && return 0
    sleep 0.1
  done
  skip "headless sway did not show $outputs outputs: $(wl_outputs | tr '\n' ' ')"
}

wl_msg() { "${CLIENT[@]}" swaymsg "$@" >/dev/null; }

# The outputs as "NAME X Y W H" lines.
wl_outputs() {
  "${CLIENT[@]}" swaymsg -r -t get_outputs |
    "$PY" -c 'import json,sys
for o in json.load(sys.stdin):
    r = o["rect"]
    print(o["name"], r["x"], r["y"], r["width"], r["height"])'
}

# wl_view [TITLE]: the geometry of the window titled TITLE (default "Zorb",
# the one window of the saver or of --desktop) and whether it is full
# screen ("X Y W H FULLSCREEN"), or nothing when it has none.
wl_view() {
  "${CLIENT[@]}" swaymsg -r -t get_tree |
    "$PY" -c 'import json,sys
def walk(n):
    if "pid" in n:
        yield n
    for k in n.get("nodes", []) + n.get("floating_nodes", []):
        yield from walk(k)
for v in walk(json.load(sys.stdin)):
    if v.get("name") == sys.argv[1]:
        r = v["rect"]
        print(r["x"], r["y"], r["width"], r["height"], v.get("fullscreen_mode", 0))' "${1:-Zorb}"
}

# A pointer for the seat (see wlhelper.c), kept until the test ends.
start_pointer() {
  local gen=$WL/proto i
  mkdir -p "$gen"
  wayland-scanner client-header "$E2E/wlr-virtual-pointer-unstable-v1.xml" \
    "$gen/wlr-virtual-pointer-unstable-v1-client-protocol.h"
  wayland-scanner private-code "$E2E/wlr-virtual-pointer-unstable-v1.xml" "$gen/wlr-virtual-pointer.c"
  cc -O1 -I"$gen" -o "$WL/wlhelper" "$E2E/wlhelper.c" "$gen/wlr-virtual-pointer.c" \
    $(pkg-config --cflags --libs wayland-client) || fail "cannot build wlhelper"
  chmod 755 "$WL/wlhelper"
  mkfifo "$TMP/pointer.in"
  "${CLIENT[@]}" "$WL/wlhelper" pointer <"$TMP/pointer.in" >"$TMP/pointer.out" 2>&1 &
  PIDS+=($!)
  exec {POINTER_FD}>"$TMP/pointer.in"
  for i in $(seq 1 "$(tries 0.05)"); do
    grep -q ready "$TMP/pointer.out" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "no virtual pointer: $(cat "$TMP/pointer.out")"
}

# wl_write_settings OPTION [SPEED [SPEEDEXP]]: vozorb.ini with both cats.
wl_write_settings() {
  printf '[Screen Saver.Zorb]\r\nRevision=A.04\r\nSpeed Flashing=%d\r\nSpeed Expanding=%d\r\nOption=%d\r\nNumber of cats=2\r\nCats=0 1 \r\n\0' \
    "${2:-5}" "${3:-47}" "$1" >"$WL_WINDIR/vozorb.ini"
  [ "${#AS_USER[@]}" -eq 0 ] || chown nobody:nogroup "$WL_WINDIR/vozorb.ini"
}

# wl_start_zorb NAME ARGS...: zorb on the compositor in the background; its
# pid in ZPID, its output in $TMP/NAME.out and $TMP/NAME.err.
wl_start_zorb() {
  local name=$1
  shift
  "${CLIENT[@]}" "$WL_ZORB" --windir "$WL_WINDIR" "$@" >"$TMP/$name.out" 2>"$TMP/$name.err" &
  ZPID=$!
  PIDS+=($ZPID)
}

# wl_shot NAME [ARGS]: the whole layout as $TMP/NAME.png (grim).
wl_shot() {
  local name=$1
  shift
  "${CLIENT[@]}" grim "$@" - >"$TMP/$name.png" || fail "grim failed"
  echo "$TMP/$name.png"
}

# Every wait_picture of a Wayland test looks through grim.
SHOT_WITH=wl_shot

# A notification's surface on the top layer (see wllayer.c): 400x300 of
# magenta at the top-left corner, kept until the test ends.
start_layer_client() {
  local gen=$WL/proto i
  local shell=$SRC/platform/host/wayland/protocols/wlr-layer-shell-unstable-v1.xml
  local xdg
  xdg="$(pkg-config --variable=pkgdatadir wayland-protocols)/stable/xdg-shell/xdg-shell.xml"
  mkdir -p "$gen"
  wayland-scanner client-header "$shell" "$gen/wlr-layer-shell-unstable-v1-client-protocol.h"
  wayland-scanner private-code "$shell" "$gen/wlr-layer-shell.c"
  wayland-scanner private-code "$xdg" "$gen/xdg-shell.c"
  cc -O1 -I"$gen" -o "$WL/wllayer" "$E2E/wllayer.c" "$gen/wlr-layer-shell.c" "$gen/xdg-shell.c" \
    $(pkg-config --cflags --libs wayland-client) || fail "cannot build wllayer"
  chmod 755 "$WL/wllayer"
  mkfifo "$TMP/layer.in"
  "${CLIENT[@]}" "$WL/wllayer" <"$TMP/layer.in" >"$TMP/layer.out" 2>&1 &
  PIDS+=($!)
  exec {LAYER_FD}>"$TMP/layer.in"
  for i in $(seq 1 "$(tries 0.05)"); do
    grep -q ready "$TMP/layer.out" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "no layer surface: $(cat "$TMP/layer.out")"
}

# A keyboard on the seat for the whole test, as every user has one: a
# headless sway has none, and a client can take keys only from a keyboard
# the seat offered it before the key (a keyboard that comes and types at
# once, as wtype's does, would type into nobody's hands). wtype's own
# keyboard, kept by a long sleep; each later wtype is a second keyboard
# whose keymap the compositor sends right before its keys.
start_keyboard() {
  "${CLIENT[@]}" wtype -s 3600000 &
  PIDS+=($!)
  sleep 0.3
}

# wl_power off|on: every output off or on through wlr-output-power-management
# (see wlpower.c), as an idle daemon's power step does.
wl_power() {
  local gen=$WL/proto
  local xml=$SRC/platform/host/wayland/protocols/wlr-output-power-management-unstable-v1.xml
  if [ ! -x "$WL/wlpower" ]; then
    mkdir -p "$gen"
    wayland-scanner client-header "$xml" "$gen/wlr-output-power-management-unstable-v1-client-protocol.h"
    wayland-scanner private-code "$xml" "$gen/wlr-output-power.c"
    cc -O1 -I"$gen" -o "$WL/wlpower" "$E2E/wlpower.c" "$gen/wlr-output-power.c" \
      $(pkg-config --cflags --libs wayland-client) || fail "cannot build wlpower"
    chmod 755 "$WL/wlpower"
  fi
  local out
  out=$(timeout 10 "${CLIENT[@]}" "$WL/wlpower" "$1" 2>&1) && return 0
  # Headless sway 1.7 cannot commit a disabled output (its `output dpms
  # off` logs "Failed to commit output") and answers every power change
  # with the protocol's "failed".
  grep -q "refused" <<<"$out" && skip "the compositor refuses to turn its outputs $1 (wlpower: $out)"
  fail "wlpower $1 failed: $out"
}
