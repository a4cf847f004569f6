# Outputs named in a shared directory (sticky and world-writable, as /tmp):
# a symbolic link that another user planted there is never followed, as
# the kernel's protected_symlinks rule would refuse it, and a file of
# another user that cannot be replaced is left alone with nothing beside it.
# Needs root to make the other users' files, and setpriv to run as a user
# to whom the rule applies.
source "$(dirname "$0")/lib.sh" "$@"

[ "$(id -u)" = 0 ] || { echo "SKIP: needs root to plant files of other users"; exit 77; }
command -v setpriv >/dev/null || { echo "SKIP: no setpriv (util-linux)"; exit 77; }
ME=4321        # who runs zorb
OTHER=65534    # who planted the link (nobody)
setpriv --reuid=$ME --regid=$ME --clear-groups true 2>/dev/null ||
  { echo "SKIP: setpriv cannot run as uid $ME here"; exit 77; }

chmod 711 "$TMP"
home=$TMP/home
mkdir -m 700 "$home" "$home/run" "$home/windows"
chown -R $ME:$ME "$home"
shared=$TMP/shared
mkdir -m 1777 "$shared"
setpriv --reuid=$ME --regid=$ME --clear-groups test -x "$ZORB" ||
  { echo "SKIP: uid $ME cannot run $ZORB (a directory above it is private)"; exit 77; }

# as_me ARGS...: zorb as the unprivileged user; exit code in RC, messages
# in $TMP/err.
as_me() {
  RC=0
  setpriv --reuid=$ME --regid=$ME --clear-groups \
    env HOME="$home" XDG_RUNTIME_DIR="$home/run" "$ZORB" --windir "$home/windows" "$@" \
    >"$TMP/out" 2>"$TMP/err" || RC=$?
}
victim=$home/.bashrc
reset_victim() {
  printf 'secret\n' >"$victim"
  chown $ME:$ME "$victim"
}
leftovers() { find "$shared" -mindepth 1 -name '.*'; }

# A link owned by another user, for each output.
for case in --record:out.gif --trace:out.trace --screenshot:out.png; do
  opt=${case%%:*} out=$shared/${case#*:}
  reset_victim
  rm -f "$out"
  ln -s "$victim" "$out"
  chown -h $OTHER:$OTHER "$out"
  as_me --headless --for 1 "$opt" "$out" /s
  rm -f "$out"
  [ "$RC" = 1 ] || fail "$opt through another user's link: exit code $RC, not 1 ($(cat "$TMP/err"))"
  [ "$(cat "$victim")" = secret ] || fail "$opt followed another user's link and replaced $victim"
  [ "$(wc -l <"$TMP/err")" = 1 ] || fail "$opt: not one line: $(cat "$TMP/err")"
  grep -q -- "$opt $out: .*symbolic link" "$TMP/err" || fail "$opt: the line does not name the link: $(cat "$TMP/err")"
  [ -z "$(leftovers)" ] || fail "$opt left $(leftovers)"
  ok "$opt: another user's link refused: $(cat "$TMP/err")"
done

# A link on the way: a directory of the path.
reset_victim
ln -s "$home" "$shared/dir"
chown -h $OTHER:$OTHER "$shared/dir"
as_me --headless --for 1 --record "$shared/dir/run.gif" /s
[ "$RC" = 1 ] || fail "--record through another user's directory link: exit code $RC ($(cat "$TMP/err"))"
[ ! -e "$home/run.gif" ] || fail "--record followed another user's directory link"
grep -q "$shared/dir is a symbolic link" "$TMP/err" || fail "the line does not name the link: $(cat "$TMP/err")"
rm -f "$shared/dir"
ok "a link on the way refused: $(cat "$TMP/err")"

# Links that the rule allows: the follower's own, and the directory owner's.
for owner in $ME 0; do
  reset_victim
  rm -f "$shared/out.gif"
  ln -s "$victim" "$shared/out.gif"
  chown -h $owner:$owner "$shared/out.gif"
  as_me --headless --for 1 --record "$shared/out.gif" /s
  [ "$RC" = 0 ] || fail "--record through a link of uid $owner: exit code $RC ($(cat "$TMP/err"))"
  [ "$(head -c 3 "$victim")" = GIF ] || fail "--record through a link of uid $owner did not write $victim"
  [ -L "$shared/out.gif" ] || fail "the link of uid $owner was replaced"
  ok "a link of uid $owner is followed: $(head -c 6 "$victim")"
done

# Another user's file that anyone may write but only its owner may replace.
rm -f "$shared/out.gif"
printf 'theirs\n' >"$shared/out.gif"
chown $OTHER:$OTHER "$shared/out.gif"
chmod 666 "$shared/out.gif"
for try in 1 2; do
  as_me --headless --for 1 --record "$shared/out.gif" /s
  [ "$RC" = 1 ] || fail "replacing another user's file: exit code $RC, not 1 ($(cat "$TMP/err"))"
  [ "$(cat "$shared/out.gif")" = theirs ] || fail "another user's file was changed"
  links=$(stat -c %h "$shared/out.gif")
  [ "$links" = 1 ] || fail "try $try left $links names of another user's file: $(ls -la "$shared")"
  [ -z "$(leftovers)" ] || fail "try $try left $(leftovers)"
done
ok "another user's file: $(cat "$TMP/err"); one name, nothing beside it after two tries"
