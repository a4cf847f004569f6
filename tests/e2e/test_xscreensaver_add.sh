# zorb --xscreensaver-add on ~/.xscreensaver, starting from the file
# tests/data/xscreensaver-6.06 (written by the real xscreensaver-settings
# 6.06 of Debian 12 in an empty home, after one change of "Blank After"):
# one line added to its programs: list, every other byte kept, the file's
# mode kept and put in place by a rename; run again, nothing is written; an
# entry turned off counts as there; a link to a file kept elsewhere stays a
# link; no file at all gets XScreenSaver's own list with Zorb first; a file
# that cannot be read is one line, exit code 1, and nothing written, and
# so is another user's file; with another option it is refused (exit code 2).
source "$(dirname "$0")/lib.sh" "$@"
unset DISPLAY

fixture=$SRC/tests/data/xscreensaver-6.06
export HOME=$TMP/home
mkdir "$HOME"
cp "$fixture" "$HOME/.xscreensaver"
chmod 640 "$HOME/.xscreensaver"
changes() { diff "$fixture" "$1" || true; }
inode=$(stat -c %i "$HOME/.xscreensaver")
out=$("$ZORB" --xscreensaver-add 2>&1) || fail "--xscreensaver-add: $out"
[ "$out" = "added Zorb to XScreenSaver's list in $HOME/.xscreensaver; xscreensaver-settings shows it" ] ||
  fail "--xscreensaver-add said: $out"
added=$(changes "$HOME/.xscreensaver" | sed -n 's/^> //p')
[ "$added" = "$(printf '\t\t\t\tzorb --root\t\t\t\t    \\n\\')" ] || fail "the line added is '$added'"
[ "$(changes "$HOME/.xscreensaver" | grep -c '^[<>]')" = 1 ] || fail "more than one line changed: $(changes "$HOME/.xscreensaver")"
n=$(grep -n '^programs:' "$HOME/.xscreensaver" | cut -d: -f1)
sed -n "$((n + 1))p" "$HOME/.xscreensaver" | grep -q 'zorb --root' || fail "zorb is not the first entry after programs:"
[ "$(stat -c %a "$HOME/.xscreensaver")" = 640 ] || fail "the mode is now $(stat -c %a "$HOME/.xscreensaver")"
[ "$(stat -c %i "$HOME/.xscreensaver")" != "$inode" ] || fail "the file was written in place, not aside"
[ -z "$(find "$HOME" -mindepth 1 -name '*.xscreensaver*' -not -name .xscreensaver)" ] || fail "left: $(ls -A "$HOME")"
ok "the file of xscreensaver-settings 6.06: one line added after programs:, the rest and the mode kept"

cp "$HOME/.xscreensaver" "$TMP/once"
touch -d @1000000000 "$HOME/.xscreensaver"
out=$("$ZORB" --xscreensaver-add 2>&1) || fail "again: $out"
[ "$out" = "Zorb is on XScreenSaver's list in $HOME/.xscreensaver already; nothing changed" ] || fail "again: $out"
cmp -s "$TMP/once" "$HOME/.xscreensaver" && [ "$(stat -c %Y "$HOME/.xscreensaver")" = 1000000000 ] ||
  fail "the second run wrote the file"
ok "again: $out"

# Turned off in xscreensaver-settings (its "-" mark), under its own path.
sed 's|^\t\t\t\tzorb --root|- "Zorb"  /usr/libexec/xscreensaver/zorb --root|' "$TMP/once" >"$HOME/.xscreensaver"
cp "$HOME/.xscreensaver" "$TMP/off"
out=$("$ZORB" --xscreensaver-add 2>&1) || fail "turned off: $out"
grep -q 'already, turned off' <<<"$out" && cmp -s "$TMP/off" "$HOME/.xscreensaver" || fail "turned off: $out"
ok "turned off: $out"

# A link to the file kept with one's other settings.
mkdir "$TMP/dotfiles"
cp "$fixture" "$TMP/dotfiles/xscreensaver"
ln -sf "$TMP/dotfiles/xscreensaver" "$HOME/.xscreensaver"
out=$("$ZORB" --xscreensaver-add 2>&1) || fail "link: $out"
[ -L "$HOME/.xscreensaver" ] || fail "the link was replaced by a file"
grep -q 'zorb --root' "$TMP/dotfiles/xscreensaver" || fail "the linked file has no zorb"
ok "a link stays a link: $out"

# No file yet: XScreenSaver's own list (its app-defaults), Zorb first.
rm "$HOME/.xscreensaver"
out=$("$ZORB" --xscreensaver-add 2>&1) || fail "no file: $out"
grep -q '(a new file' <<<"$out" || fail "no file: $out"
entries() { sed -n "/^$1programs:/,/[^\\\\]\$/p" "$2" | tail -n +2; }
first=$(entries "" "$HOME/.xscreensaver" | head -n1)
grep -q '^[[:space:]]*zorb --root' <<<"$first" || fail "no file: the first entry is '$first'"
defaults=/etc/X11/app-defaults/XScreenSaver
if [ -f "$defaults" ]; then
  [ "$(entries "" "$HOME/.xscreensaver" | tail -n +2)" = "$(entries '\*' "$defaults")" ] ||
    fail "no file: the list is not XScreenSaver's own after Zorb"
  ok "no file: $(entries "" "$HOME/.xscreensaver" | wc -l) entries, Zorb and those of $defaults"
else
  echo "note: no $defaults (xscreensaver-data): Zorb alone"
  ok "no file: $out"
fi

# Not readable as a file: one line, exit code 1, nothing written.
rm "$HOME/.xscreensaver"
mkdir "$HOME/.xscreensaver"
RC=0
err=$("$ZORB" --xscreensaver-add 2>&1 >/dev/null) || RC=$?
[ "$RC" = 1 ] && [ "$err" = "zorb: $HOME/.xscreensaver: cannot be read (not a file)" ] ||
  fail "a folder ~/.xscreensaver: exit code $RC: $err"
[ -z "$(ls -A "$HOME/.xscreensaver")" ] || fail "something was written into the folder"
ok "a folder in its place: $err"

# Another user's file (sudo keeps HOME): refused, so that it never becomes
# root's.
if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1; then
  rmdir "$HOME/.xscreensaver"
  cp "$fixture" "$HOME/.xscreensaver"
  chown nobody "$HOME/.xscreensaver"
  RC=0
  err=$("$ZORB" --xscreensaver-add 2>&1 >/dev/null) || RC=$?
  [ "$RC" = 1 ] && [ "$err" = "zorb: $HOME/.xscreensaver belongs to another user: run zorb --xscreensaver-add as that user" ] ||
    fail "another user's file: exit code $RC: $err"
  cmp -s "$fixture" "$HOME/.xscreensaver" && [ "$(stat -c %U "$HOME/.xscreensaver")" = nobody ] || fail "another user's file was changed"
  ok "another user's file: $err"
else
  echo "note: not root, another user's file is not tried"
fi

RC=0
err=$("$ZORB" --xscreensaver-add --window 2>&1 >/dev/null) || RC=$?
[ "$RC" = 2 ] && grep -q 'done alone' <<<"$err" || fail "with --window: exit code $RC: $err"
ok "with another option: $err"
