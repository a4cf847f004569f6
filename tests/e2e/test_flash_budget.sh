# Every display option at its fastest and slowest speed, with the program's
# own cats and with a bright picture of the user's (white and saturated red
# on black, added with --add-cat), recorded headless for a whole cycle of
# the option, stays within the flash budget: the flash checker passes each
# recording and flags none (two or three flashes a second for five seconds).
# Each recording must show its pictures: transitions the checker saw.
source "$(dirname "$0")/lib.sh" "$@"

CHECK=$BUILD/tools/zorb-flash-check
[ -x "$CHECK" ] || fail "no $CHECK"
command -v convert >/dev/null || { echo "skip: ImageMagick's convert is not installed (scripts/install-deps.sh)"; exit 77; }

export XDG_DATA_HOME=$TMP/data
convert -size 316x269 xc:black -fill white -draw 'rectangle 16,16 150,252' \
  -fill 'rgb(255,0,0)' -draw 'rectangle 166,16 300,252' "$TMP/bright.png"
"$ZORB" --add-cat "$TMP/bright.png" --name Bright >"$TMP/add.out" 2>&1 || fail "--add-cat: $(cat "$TMP/add.out")"

# A whole cycle: every picture shown once, in its longest form. Still: an
# interval each and one more. Floating: a drift moves one unit a second
# and leaves the screen within its diagonal (1280). Expanding: a run is at
# most 96 ticks of (51 - rate) x 0.2 s. Never less than 30 s, so that the
# five seconds of the flag fit many times over.
# option     speed          seconds a picture
cases='
still      --interval=1    1
still      --interval=50   50
floating   -               1282
expanding  --rate=50       20
expanding  --rate=1        960
'
for cats in sushi,fluffy Bright; do
  pictures=$(tr ',' '\n' <<<"$cats" | wc -l)
  while read -r option speed each; do
    [ -n "$option" ] || continue
    seconds=$(( (pictures + 1) * each ))
    [ "$seconds" -ge 30 ] || seconds=30
    name=$option${speed//[-=]/}-${cats//,/+}
    args=(--option "$option" --cats "$cats" --for "$seconds")
    [ "$speed" = - ] || args+=("$speed")
    "$ZORB" --windir "$WINDIR" --clock 1000000 "${args[@]}" --record "$TMP/$name.gif" /s \
      >"$TMP/$name.run" 2>&1 || fail "$name: zorb ${args[*]}: $(cat "$TMP/$name.run")"
    rc=0
    "$CHECK" "$TMP/$name.gif" >"$TMP/$name.out" 2>&1 || rc=$?
    out=$(cat "$TMP/$name.out")
    [ "$rc" = 0 ] || fail "$name (${args[*]}): $out"
    ! grep -q '^flagged' <<<"$out" || fail "$name (${args[*]}): $out"
    seen=$(sed -n 's/^general flashes: .*, \([0-9]*\) transitions.*/\1/p' <<<"$out")
    [ "${seen:-0}" -gt 0 ] || fail "$name (${args[*]}): the checker saw no picture come or go: $out"
    ok "$name, ${seconds} s: $(grep -E '^(general|red) flashes' <<<"$out" | sed 's/ in one second//' | paste -sd';')"
  done <<<"$cases"
done
