# Adding a cat on a full disk: one line that names the real cause ("No
# space left on device", not an input/output error), exit code 2, and the
# folder as it was, the picture already stored still shown. The full disk
# is a tmpfs of 160 kB of the test's own, which needs root to mount.
source "$(dirname "$0")/lib.sh" "$@"
[ "$(id -u)" -eq 0 ] || { echo "SKIP: mounting a small tmpfs needs root"; exit 77; }
disk=$TMP/disk
mkdir "$disk"
mount -t tmpfs -o size=160k,mode=0700 tmpfs "$disk" 2>"$TMP/mount.err" ||
  { echo "SKIP: cannot mount a tmpfs here: $(cat "$TMP/mount.err")"; exit 77; }
trap 'umount "$disk"; cleanup' EXIT
export XDG_DATA_HOME=$disk/data
cats=$XDG_DATA_HOME/zorb/cats

"$ZORB" --add-cat "$SRC/tests/data/bmp01_ref.png" --name Tom >/dev/null || fail "the first add failed"
# What is left of the disk, taken by a file of its own.
dd if=/dev/zero of="$disk/filler" bs=4k 2>/dev/null || true
before=$(cd "$cats" && ls -A | sort | tr '\n' ' ')
sums=$(cd "$cats" && sha256sum names bmp24.dib)
RC=0
err=$("$ZORB" --add-cat "$SRC/tests/data/bmp00_ref.png" 2>&1 >/dev/null) || RC=$?
[ "$RC" = 2 ] || fail "a full disk: exit code $RC: $err"
[ "$err" = "zorb: $cats/bmp02.dib: cannot be written (No space left on device)" ] || fail "a full disk: $err"
[ "$(cd "$cats" && ls -A | sort | tr '\n' ' ')" = "$before" ] || fail "a full disk left $(ls -A "$cats")"
[ "$(cd "$cats" && sha256sum names bmp24.dib)" = "$sums" ] || fail "a full disk changed the stored files"
list=$("$ZORB" --list-cats)
[ "$list" = "24  Tom  316 x 269  $SRC/tests/data/bmp01_ref.png" ] || fail "the list after a full disk: $list"
ok "a full disk: '$err', exit code 2, Tom still stored"
