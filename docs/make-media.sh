#!/usr/bin/env bash
# Makes the pictures of the three display options and of the setup window
# on a desktop shown in the README, with the program itself:
# docs/make-media.sh [ZORB_BINARY [OUT_DIR]]
# Each picture is made aside and replaces the one in OUT_DIR (default
# docs/media) only when its pixels changed (every frame and its delay, for
# an animation): a file whose pixels are the same is left as it is, however
# the new one happens to be encoded, so that the tree stays unmodified.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
zorb=${1:-"$here/build/app/zorb"}
media="${2:-"$here/docs/media"}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out="$work/made"
mkdir "$out"

# put NAME: docs/media/NAME becomes the one just made, if its pixels differ.
put() {
  if [ -f "$media/$1" ] && /usr/bin/python3 - "$media/$1" "$out/$1" <<'PY'
import sys
from PIL import Image, ImageSequence
def frames(path):
    with Image.open(path) as im:
        return [(f.convert("RGBA").tobytes(), f.size, f.info.get("duration"))
                for f in ImageSequence.Iterator(im)]
sys.exit(0 if frames(sys.argv[1]) == frames(sys.argv[2]) else 1)
PY
  then
    echo "$1: no pixel changed, left as it is"
  else
    mv "$out/$1" "$media/$1"
    echo "$1: written"
  fi
}

# vozorb.ini for an option, interval and rate, both cats selected.
settings() {
  mkdir -p "$work/$1"
  printf '[Screen Saver.Zorb]\r\nRevision=A.04\r\nSpeed Flashing=%s\r\nSpeed Expanding=%s\r\nOption=%s\r\nNumber of cats=2\r\nCats=0 1 \r\n\0' \
    "$3" "$4" "$2" > "$work/$1/vozorb.ini"
}

settings still 1 2 47
settings floating 2 5 47
settings expanding 3 5 50

run() {  # name, seconds, extra options
  local name=$1 secs=$2
  shift 2
  XDG_RUNTIME_DIR="$work" "$zorb" --headless --screen 480x360 --clock 1 --windir "$work/$name" \
    --for "$secs" "$@" /s
}

run still 12 --record "$out/still.gif"
put still.gif
run floating 40 --screenshot "$out/floating.png"
put floating.png
run expanding 10 --record "$out/expanding.gif"
put expanding.gif

# A photograph of one's own: Sushi as a camera stores a picture taken
# sideways (turned a quarter, EXIF orientation 6), added as "Tom" and
# paged to in the setup window, upright.
/usr/bin/python3 - "$here/tests/data/bmp00_ref.png" "$work/tom.jpg" <<'PY'
import sys
from PIL import Image
img = Image.open(sys.argv[1]).convert("RGB").resize((916, 812), Image.LANCZOS).rotate(90, expand=True)
exif = Image.Exif()
exif[0x0112] = 6
img.save(sys.argv[2], quality=90, exif=exif)
PY
mkdir -p "$work/own" "$work/owndata"
XDG_DATA_HOME="$work/owndata" "$zorb" --add-cat "$work/tom.jpg" --name Tom
# "More" twice: Sushi, Fluffy, Tom. The setup window's client area starts
# at (266, 198) on the 1024 x 768 screen.
printf '500 down left 666 548\n520 up left 666 548\n800 down left 666 548\n820 up left 666 548\n' >"$work/more.txt"
XDG_DATA_HOME="$work/owndata" XDG_RUNTIME_DIR="$work" "$zorb" --headless --windir "$work/own" \
  --for 2 --input "$work/more.txt" --screenshot "$work/own.png" /c
vips crop "$work/own.png" "$out/own-cat.png" 262 174 500 420
put own-cat.png

# The setup window on a desktop, with About open: Xvfb and openbox, each of
# the setup's windows a window of its own.
if command -v Xvfb >/dev/null && command -v openbox >/dev/null && command -v xdotool >/dev/null; then
  : >"$work/displayfd"
  Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp 9>"$work/displayfd" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 1 100); do [ -s "$work/displayfd" ] && break; sleep 0.1; done
  display=:$(head -n1 "$work/displayfd")
  DISPLAY=$display openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  sleep 1
  mkdir -p "$work/setup"
  DISPLAY=$display XDG_RUNTIME_DIR="$work" "$zorb" --windir "$work/setup" >/dev/null 2>&1 &
  setup=$!
  sleep 2
  # About, from its button in the centred 500 x 420 setup window.
  DISPLAY=$display xdotool mousemove $((262 + 42)) $((174 + 356)) click 1 mousemove 1000 20
  sleep 1
  DISPLAY=$display xwd -root -silent | convert xwd:- -crop 560x480+232+144 +repage "$out/setup-desktop.png"
  kill "$setup" "$wm" "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  put setup-desktop.png
else
  echo "no desktop picture: it needs Xvfb, openbox and xdotool (scripts/install-deps.sh)"
fi
ls -l "$media"
