# The user's own cat, end to end and headless: a photograph added with
# --add-cat, chosen with --cats, painted by the saver as "Bmp24" at the size
# it was stored at and seen in the screenshot; the setup window pages to it
# and shows its name; a bad photograph is one line and changes nothing.
source "$(dirname "$0")/lib.sh" "$@"

command -v vips >/dev/null || { echo "SKIP: no vips command (libvips-tools; scripts/install-deps.sh)"; exit 77; }
export XDG_DATA_HOME=$TMP/data
cats=$XDG_DATA_HOME/zorb/cats

# The photograph: the program's own Fluffy, mirrored, as a JPEG.
vips flip "$SRC/tests/data/bmp01_ref.png" "$TMP/tom.png" horizontal
vips copy "$TMP/tom.png" "$TMP/tom.jpg[Q=92]"
out=$("$ZORB" --add-cat "$TMP/tom.jpg" --name Tom)
[ "$out" = "added slot 24 (Tom): 316 x 269 from $TMP/tom.jpg" ] || fail "add said: $out"
list=$("$ZORB" --list-cats)
[ "$list" = "24  Tom  316 x 269  $TMP/tom.jpg" ] || fail "the list says: $list"
ok "added: $out"

# A text file named .jpg: one line, exit code 2, the folder as it was.
before=$(cd "$cats" && sha256sum names bmp24.dib)
echo "not a cat" >"$TMP/notes.jpg"
set +e
err=$("$ZORB" --add-cat "$TMP/notes.jpg" 2>&1 >/dev/null)
rc=$?
set -e
[ "$rc" = 2 ] || fail "a text file: exit code $rc"
[ "$err" = "zorb: $TMP/notes.jpg: is not a picture zorb can read" ] || fail "a text file: $err"
[ "$(cd "$cats" && sha256sum names bmp24.dib)" = "$before" ] || fail "a refused add changed the folder"
ok "refused: $err"

# The saver with Tom alone, still: every paint names Bmp24 at 316 x 269.
"$ZORB" --headless --windir "$WINDIR" --screen 800x600 --clock 3 --for 12 --option still --cats tom \
  --trace "$TMP/saver.json" --screenshot "$TMP/saver.png" /s
"$PY" - "$TMP/saver.json" <<'PY' >"$TMP/dest" || fail "the saver's trace: $(cat "$TMP/dest")"
import json, sys
recs = [json.loads(l) for l in open(sys.argv[1])]
names = {r["name"] for r in recs if r["call"] == "FindResource"}
paints = [r for r in recs if r["call"] == "SetDIBitsToDevice"]
assert names == {"Bmp24"}, names
assert all(r["found"] for r in recs if r["call"] == "FindResource")
assert paints and all(r["src"] == [316, 269] and r["dest"][2:] == [316, 269] for r in paints), paints
x, y, w, h = paints[-1]["dest"]
print(x, y, x + w, y + h)
PY
read -r x0 y0 x1 y1 <"$TMP/dest"
box=$(pixels box "$TMP/saver.png" 000000)
[ "$box" = "$x0 $y0 $x1 $y1" ] || fail "the screenshot shows something at $box, the trace says $x0 $y0 $x1 $y1"
n=$(pixels distinct "$TMP/saver.png" "$x0" "$y0" "$x1" "$y1")
[ "$n" -gt 100 ] || fail "the picture has only $n colours"
ok "the saver painted Bmp24 at $x0,$y0 316 x 269, and the screenshot shows it there ($n colours)"

# The setup window: "More" twice pages to Tom, whose box carries his name.
"$ZORB" --headless --windir "$WINDIR" --for 1 --trace "$TMP/probe.json" /c
read -r cx cy < <("$PY" -c '
import json, sys
r = [json.loads(l) for l in open(sys.argv[1]) if "CreateWindow" in l][0]
print(r["client"][0], r["client"][1])' "$TMP/probe.json")
{
  echo "500 down left $((cx + 400)) $((cy + 350))"
  echo "520 up left $((cx + 400)) $((cy + 350))"
  echo "800 down left $((cx + 400)) $((cy + 350))"
  echo "820 up left $((cx + 400)) $((cy + 350))"
} >"$TMP/more.txt"
"$ZORB" --headless --windir "$WINDIR" --for 2 --input "$TMP/more.txt" --trace "$TMP/setup.json" \
  --screenshot "$TMP/setup.png" /c
"$PY" - "$TMP/setup.json" <<'PY' || fail "the setup's trace"
import json, sys
recs = [json.loads(l) for l in open(sys.argv[1])]
boxes = [r["title"] for r in recs if r["call"] == "CreateWindow" and r["rect"][2:] == [150, 20]]
assert boxes == ["Sushi", "Fluffy", "Tom"], boxes
blits = [r for r in recs if r["call"] == "StretchDIBits"]
assert blits[-1]["src"] == [316, 269] and blits[-1]["dest"] == [173, 35, 303, 258], blits[-1]
PY
n=$(pixels distinct "$TMP/setup.png" $((cx + 173)) $((cy + 35)) $((cx + 476)) $((cy + 293)))
[ "$n" -gt 100 ] || fail "the preview shows only $n colours"
ok "the setup pages to Tom, shown at 96 % as Fluffy is ($n colours)"
[ -z "${ZORB_E2E_SHOTS:-}" ] || cp "$TMP/saver.png" "$TMP/setup.png" "$ZORB_E2E_SHOTS/"
