# The idle watcher across an upgrade, on a Wayland compositor (headless
# sway): a watcher of the old build runs, the new build is installed over
# it (the executable and the modules renamed into place, as a package
# manager does), and at the next idle time its saver, the old executable,
# refuses the new Wayland host module. The watcher then starts again as the
# installed executable, and the saver after that shows the cats. The old
# build stands for itself: the same executable and modules with another
# build key written into them.
source "$(dirname "$0")/lib.sh" "$@"
source "$E2E/wayland_lib.sh"

wl_mod=$(realpath -m "$WL/app/$wl_modrel")
key=$(grep -ao 'zorb [0-9.]* [0-9a-f]\{16\}' "$WL/app/zorb" | head -n1)
[ -n "$key" ] || fail "no build key in the executable"
old_key="${key%????}dead"
[ "$old_key" != "$key" ] || old_key="${key%????}beef"
# The new build aside, the old one in place.
mkdir "$WL/new"
cp "$WL/app/zorb" "$wl_mod"/*.so "$WL/new/"
for f in "$WL/app/zorb" "$wl_mod"/*.so; do
  "$PY" - "$f" "$key" "$old_key" <<'PY'
import sys
path, new, old = sys.argv[1], sys.argv[2].encode(), sys.argv[3].encode()
data = open(path, "rb").read()
# The picture import module is checked by its interface, not by the key.
if new in data:
    open(path, "wb").write(data.replace(new, old))
PY
done
[ "$(id -u)" -eq 0 ] && chown -R nobody:nogroup "$WL"

start_sway 1
wl_write_settings 1 5
wl_start_zorb watcher --idle 2
W=$ZPID
for i in $(seq 1 "$(tries 0.05)"); do
  grep -q "watching for idle" "$TMP/watcher.err" && break
  sleep 0.05
done
grep -q "watching for idle" "$TMP/watcher.err" || fail "the old watcher does not watch: $(cat "$TMP/watcher.err")"
ok "the old build watches: $(head -n1 "$TMP/watcher.err")"

# The upgrade: each file written aside and renamed over the old one.
cp "$WL/new/zorb" "$WL/app/.zorb.new" && mv "$WL/app/.zorb.new" "$WL/app/zorb"
for m in "$WL/new"/*.so; do
  cp "$m" "$wl_mod/.new" && mv "$wl_mod/.new" "$wl_mod/$(basename "$m")"
done
[ "$(id -u)" -eq 0 ] && chown -R nobody:nogroup "$WL"

for i in $(seq 1 "$(tries 0.05)"); do
  grep -q "starting the watcher again" "$TMP/watcher.err" && break
  sleep 0.05
done
grep -q "is not of this build of zorb" "$TMP/watcher.err" ||
  fail "the old saver did not refuse the new module: $(cat "$TMP/watcher.err")"
grep -qx "zorb: this watcher's executable was replaced by a new install; starting the watcher again as $WL/app/zorb" \
  "$TMP/watcher.err" || fail "the watcher did not start again: $(cat "$TMP/watcher.err")"
alive "$W" || fail "the watcher ended: $(cat "$TMP/watcher.err")"
ok "the old saver refused the new module, and the watcher started again as the installed zorb"

# The new watcher's saver shows the cats.
f=$(wait_picture upgraded 0 0 1024 768)
[ "$(grep -c "watching for idle" "$TMP/watcher.err")" = 2 ] || fail "the new watcher does not watch: $(cat "$TMP/watcher.err")"
ok "the new watcher's saver shows a cat (looked at: $f)"
kill -TERM "$W"
wait_exit "$W"
[ "$RC" = 143 ] || [ "$RC" = 0 ] || fail "SIGTERM: exit code $RC: $(cat "$TMP/watcher.err")"
[ -z "${ZORB_E2E_SHOTS:-}" ] || cp "$f" "$ZORB_E2E_SHOTS/"
