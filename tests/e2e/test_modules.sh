# What only some runs need is in modules beside the executable: the idle
# watcher's sources (libsystemd and what it pulls in) in libzorb-idle.so,
# the Wayland host (libwayland-*, xkbcommon, libffi) in libzorb-wayland.so.
# The executable needs none of those libraries, and a saver run headless
# or on X11 loads none of them, so none costs it memory; --idle loads its
# module. Without a module, with one that cannot be loaded or one of
# another build, the run that needs it says so in one line and exits 1;
# the other runs do not care.
source "$(dirname "$0")/lib.sh" "$@"

command -v readelf >/dev/null || { echo "skip: readelf is not installed (scripts/install-deps.sh)"; exit 77; }
command -v cc >/dev/null || { echo "skip: cc is not installed (scripts/install-deps.sh)"; exit 77; }

# The idle watcher's and the Wayland host's libraries, and what they pull in.
desktop_libs='^lib(systemd|gcrypt|gpg-error|zstd|lz4|lzma|cap|wayland-[a-z]+|xkbcommon[a-z-]*|ffi)\.so'
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$BUILD/CMakeCache.txt")
moddir=$BUILD/${libdir:-lib}/zorb
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }

n=$(needed "$ZORB")
[ -n "$n" ] || fail "readelf -d lists no library of $ZORB"
bad=$(grep -E "$desktop_libs" <<<"$n" || true)
[ -z "$bad" ] || fail "zorb needs $(echo $bad)"
bad=$(ldd "$ZORB" | awk '{print $1}' | grep -E "$desktop_libs" || true)
[ -z "$bad" ] || fail "zorb's libraries pull in $(echo $bad)"
needed "$moddir/libzorb-idle.so" | grep -q '^libsystemd\.so' || fail "libzorb-idle.so does not need libsystemd"
for lib in libwayland-client libxkbcommon; do
  needed "$moddir/libzorb-wayland.so" | grep -q "^$lib\.so" || fail "libzorb-wayland.so does not need $lib"
done
ok "zorb needs $(wc -l <<<"$n") libraries, none of the idle watcher's or the Wayland host's; the modules need them"

# What the dynamic loader loads into zorb's processes, as it tells it
# (dlopen'd modules too). A saver on a display asks the desktop about
# reduced motion, GNOME's keys through a gsettings child process, which
# maps GLib's libraries into itself; those maps are that program's, not
# zorb's, and are left out here.
loaded() {
  local f
  for f in "$TMP"/ld."$1".*; do
    grep -q "needed by $ZORB \[0\]" "$f" && sed -n 's/.*file=\([^ ]*\) .*/\1/p' "$f"
  done | sed 's|.*/||' | sort -u
}
write_settings 2 5
LD_DEBUG=files LD_DEBUG_OUTPUT=$TMP/ld.headless "$ZORB" --windir "$WINDIR" --headless --for 2 /s \
  >"$TMP/headless.out" 2>&1 || fail "zorb --headless --for 2 /s: $(cat "$TMP/headless.out")"
start_xvfb 1024x768
# With a session bus named, the desktop's settings are asked for (the bus
# itself is not there: the portal is not reached, gsettings still runs).
DBUS_SESSION_BUS_ADDRESS=unix:path=$TMP/no-bus LD_DEBUG=files LD_DEBUG_OUTPUT=$TMP/ld.x11 \
  "$ZORB" --windir "$WINDIR" --for 2 /s \
  >"$TMP/x11.out" 2>&1 || fail "zorb --for 2 /s on X11: $(cat "$TMP/x11.out")"
for run in headless x11; do
  grep -q '^libc\.so' <(loaded $run) || fail "LD_DEBUG shows no library of the $run run"
  bad=$(loaded $run | grep -E "$desktop_libs|^libzorb-(idle|wayland)" || true)
  [ -z "$bad" ] || fail "the saver run $run loads $(echo $bad)"
  # A module is loaded from its copy in memory, /proc/self/fd/N.
  ! grep -q 'file=/proc/self/fd/' "$TMP"/ld.$run.* || fail "the saver run $run loads a module"
done
ok "a saver run headless and on X11 loads neither module nor any of their libraries"

# --idle loads its module, and with it libsystemd.
LD_DEBUG=files LD_DEBUG_OUTPUT=$TMP/ld.idle "$ZORB" --windir "$WINDIR" --idle 5m >"$TMP/idle.out" 2>"$TMP/idle.err" &
idle=$!
PIDS+=($idle)
for i in $(seq 1 "$(tries 0.05)"); do
  grep -q 'watching for idle' "$TMP/idle.err" && break
  alive $idle || break
  sleep 0.05
done
grep -q 'watching for idle' "$TMP/idle.err" || fail "zorb --idle does not watch: $(cat "$TMP/idle.err")"
# The module is mapped from a copy in memory, never from the file.
grep -q '/memfd:libzorb-idle\.so' "/proc/$idle/maps" || fail "--idle maps no copy of libzorb-idle.so"
! grep -q "$moddir/libzorb-idle\.so" "/proc/$idle/maps" || fail "--idle maps libzorb-idle.so from the file"
kill -TERM $idle
wait_exit $idle
grep -q 'file=/proc/self/fd/' "$TMP"/ld.idle.* || fail "LD_DEBUG shows no module loaded by --idle"
grep -q '^libsystemd\.so' <(loaded idle) || fail "LD_DEBUG shows no libsystemd loaded by --idle"
ok "zorb --idle loads libzorb-idle.so (from its copy in memory) and libsystemd"

# This executable alone, beside a module directory that is empty, then
# holds modules that are not libraries, then modules of another build.
alone=$TMP/alone
amod=$alone/${libdir:-lib}/zorb
mkdir -p "$alone/bin" "$amod"
cp "$ZORB" "$alone/bin/zorb"
for case in missing broken foreign; do
  case $case in
    broken) : >"$amod/libzorb-idle.so" && : >"$amod/libzorb-wayland.so" ;;
    foreign)
      for m in idle wayland; do
        echo 'const char* zorb_module_key(void) { return "zorb 0.0 0000"; }
              int zorb_idle_watch(void) { return 1; }
              void* zorb_wayland_module(void) { return 0; }' >"$TMP/foreign.c"
        cc -shared -fPIC -o "$amod/libzorb-$m.so" "$TMP/foreign.c" || fail "cannot build a foreign module"
      done ;;
  esac
  for run in idle wayland; do
    RC=0
    if [ $run = idle ]; then
      err=$("$alone/bin/zorb" --windir "$WINDIR" --idle 5m 2>&1 >/dev/null) || RC=$?
      what="idle watcher module"
      lead="^zorb: "
      tail='$'
    else
      err=$(env -u DISPLAY WAYLAND_DISPLAY=wayland-zorb-test "$alone/bin/zorb" --windir "$WINDIR" --for 1 /s 2>&1 >/dev/null) || RC=$?
      what="Wayland host module"
      lead="^zorb: cannot open display wayland-zorb-test \\("
      tail='\)$'
    fi
    [ "$RC" = 1 ] || fail "$case $run module: exit code $RC; $err"
    [ "$(wc -l <<<"$err")" = 1 ] || fail "$case $run module: more than one line: $err"
    file=$amod/libzorb-$run.so
    case $case in
      missing) want="the $what libzorb-$run\\.so is not installed \\(looked for $file\\)" ;;
      broken) want="cannot load the $what $file: .*" ;;
      foreign) want="the $what $file is not of this build of zorb" ;;
    esac
    grep -qE "$lead$want$tail" <<<"$err" || fail "$case $run module: $err"
    echo "ok: $case $run module: $err"
  done
  # The saver needs neither, headless or on X11.
  "$alone/bin/zorb" --windir "$WINDIR" --headless --for 1 /s >/dev/null 2>"$TMP/alone.err" ||
    fail "$case modules: the headless saver fails: $(cat "$TMP/alone.err")"
  "$alone/bin/zorb" --windir "$WINDIR" --for 1 /s >/dev/null 2>"$TMP/alone.err" ||
    fail "$case modules: the saver on X11 fails: $(cat "$TMP/alone.err")"
done
ok "a missing, broken or foreign module: one line and exit code 1 for its run; the saver runs without"
