# The flash checker (tools/flash) against made-up recordings whose answer
# is known: full-view black and white at four flashes a second fails and at
# two passes (flagged, as two a second last the whole six seconds); red
# against a grey of its luminance at four a second fails on the red rule
# alone; a flashing square smaller than a quarter of a field passes and one
# larger fails; a checkerboard whose squares change places fails too,
# although as much of it darkens as brightens. A file that is no GIF is exit code 2.
source "$(dirname "$0")/lib.sh" "$@"

CHECK=$BUILD/tools/zorb-flash-check
FIXTURE=$BUILD/tools/zorb-flash-fixture
[ -x "$CHECK" ] && [ -x "$FIXTURE" ] || fail "no $CHECK or $FIXTURE (build with -DZORB_TESTS=ON)"

# kind  exit  general  red  flagged
cases='
bw4     1     4        0    yes
bw2     0     2        0    yes
red4    1     0        4    yes
square  0     0        0    no
block   1     10       0    yes
checker 1     4        0    yes
'
while read -r kind want general red flagged; do
  [ -n "$kind" ] || continue
  "$FIXTURE" "$kind" "$TMP/$kind.gif" || fail "cannot make the $kind fixture"
  rc=0
  "$CHECK" "$TMP/$kind.gif" >"$TMP/$kind.out" 2>&1 || rc=$?
  out=$(cat "$TMP/$kind.out")
  [ "$rc" = "$want" ] || fail "$kind: exit code $rc, not $want: $out"
  grep -q "^general flashes: at most $general in one second" <<<"$out" || fail "$kind: not $general general flashes: $out"
  grep -q "^red flashes: at most $red in one second" <<<"$out" || fail "$kind: not $red red flashes: $out"
  if [ "$flagged" = yes ]; then
    grep -q '^flagged: ' <<<"$out" || fail "$kind: not flagged: $out"
  else
    ! grep -q '^flagged: ' <<<"$out" || fail "$kind: flagged: $out"
  fi
  ok "$kind: exit code $rc, $general general and $red red flashes at most a second$([ "$flagged" = yes ] && echo ", flagged")"
done <<<"$cases"

# A file that stops in its header, and one that stops inside a frame.
printf 'GIF89a' >"$TMP/cut-header.gif"
head -c 3000 "$TMP/bw4.gif" >"$TMP/cut-frame.gif"
for cut in cut-header cut-frame; do
  rc=0
  "$CHECK" "$TMP/$cut.gif" >"$TMP/$cut.out" 2>&1 || rc=$?
  [ "$rc" = 2 ] || fail "$cut: exit code $rc: $(cat "$TMP/$cut.out")"
  ok "$cut: exit code 2: $(cat "$TMP/$cut.out")"
done
