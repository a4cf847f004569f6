#!/usr/bin/env bash
# Makes the pictures of the three display options shown in the README, with
# the program itself: docs/make-media.sh [ZORB_BINARY]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
zorb=${1:-"$here/build/app/zorb"}
out="$here/docs/media"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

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
run floating 40 --screenshot "$out/floating.png"
run expanding 10 --record "$out/expanding.gif"
ls -l "$out"
