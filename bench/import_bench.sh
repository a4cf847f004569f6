#!/usr/bin/env bash
# What adding a photograph of one's own cat costs, and what the stored
# pictures cost at start, each beside its yardstick in the same run:
#
#   bench/import_bench.sh [--runs N] [ZORB]
#
# 1. A 24-megapixel JPEG (6000 x 4000, made here with libvips) added with
#    zorb --add-cat, beside vipsthumbnail (to 316 x 269) followed by pngquant
#    (to 236 colours, dithered) on the same photograph: the same work done by
#    the two command-line tools of the libraries zorb uses. Wall time and
#    peak resident set, median of N runs (default 5), run alternately.
# 2. Start-up with 24 stored pictures against none: the milliseconds from
#    the start to the first picture on the screen (bench/firstpic.c on an
#    Xvfb, median of N), and the wall time of a headless saver run of 1 s;
#    the two cases measured alternately.
# Needs libvips-tools, pngquant, xvfb (scripts/install-deps.sh).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
runs=5
zorb=""
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    -h | --help) sed -n '2,15p' "$0"; exit 0 ;;
    *) zorb=$1; shift ;;
  esac
done
[ -n "$zorb" ] || zorb=$here/../build/app/zorb
zorb=$(readlink -f "$zorb")
for tool in vips vipsthumbnail pngquant /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "import_bench: $tool is missing (scripts/install-deps.sh)" >&2; exit 2; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/zorb-import-bench.XXXXXX")
XPID=""
cleanup() {
  [ -z "$XPID" ] || kill "$XPID" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# A photograph-like 24 MP JPEG: smooth shapes and fine grain.
echo "import_bench: making a 6000 x 4000 JPEG" >&2
vips zone "$tmp/zone.v" 6000 4000
vips linear "$tmp/zone.v" "$tmp/zl.v" 100 128 --uchar
vips gaussnoise "$tmp/noise.v" 6000 4000 --mean 0 --sigma 12
vips add "$tmp/zl.v" "$tmp/noise.v" "$tmp/sum.v"
vips cast "$tmp/sum.v" "$tmp/g.v" uchar
vips bandjoin "$tmp/g.v $tmp/zl.v $tmp/g.v" "$tmp/rgb.v"
vips copy "$tmp/rgb.v" "$tmp/photo.jpg[Q=90]"
rm -f "$tmp"/*.v
photo=$tmp/photo.jpg

median() { sort -n | awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}'; }
# timed NAME COMMAND...: appends "seconds kilobytes" to $tmp/NAME.
timed() {
  local name=$1
  shift
  /usr/bin/time -f "%e %M" -o "$tmp/$name.one" "$@" >/dev/null 2>"$tmp/$name.err" ||
    { echo "import_bench: $name failed: $(tail -n2 "$tmp/$name.err")" >&2; exit 1; }
  cat "$tmp/$name.one" >>"$tmp/$name"
}

echo "import_bench: adding, $runs runs each" >&2
for i in $(seq 1 "$runs"); do
  XDG_DATA_HOME=$tmp/data timed zorb "$zorb" --add-cat "$photo" --slot 24
  timed thumb vipsthumbnail "$photo" -s 316x269 -o "$tmp/thumb.png"
  timed quant pngquant --force --output "$tmp/thumb-q.png" 236 "$tmp/thumb.png"
done
z_s=$(cut -d' ' -f1 "$tmp/zorb" | median)
t_s=$(cut -d' ' -f1 "$tmp/thumb" | median)
q_s=$(cut -d' ' -f1 "$tmp/quant" | median)
z_kb=$(cut -d' ' -f2 "$tmp/zorb" | median)
t_kb=$(cut -d' ' -f2 "$tmp/thumb" | median)
q_kb=$(cut -d' ' -f2 "$tmp/quant" | median)

# 24 stored pictures: every free slot filled with the photograph.
echo "import_bench: filling 24 slots" >&2
for s in $(seq 2 25); do
  XDG_DATA_HOME=$tmp/full "$zorb" --add-cat "$photo" --slot "$s" >/dev/null
done
mkdir -p "$tmp/none" "$tmp/win"

# Alternately, so that a change in the machine's load falls on both alike.
headless_one() {  # DATA -> seconds of a 1 s headless saver run
  /usr/bin/time -f "%e" -o "$tmp/h.one" env XDG_DATA_HOME="$1" "$zorb" --headless --windir "$tmp/win" \
    --option still --for 1 /s >/dev/null 2>&1
  cat "$tmp/h.one"
}
for i in $(seq 1 "$runs"); do
  headless_one "$tmp/none" >>"$tmp/h.none"
  headless_one "$tmp/full" >>"$tmp/h.full"
done
h_none=$(median <"$tmp/h.none")
h_full=$(median <"$tmp/h.full")

first_none="" first_full=""
if command -v Xvfb >/dev/null && cc -O2 -o "$tmp/firstpic" "$here/firstpic.c" -lX11 -lXdamage 2>/dev/null; then
  n=97
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1024x768x24 -wr -nolisten tcp -noreset >"$tmp/xvfb.log" 2>&1 &
  XPID=$!
  for i in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  mkdir -m 700 -p "$tmp/run"
  first_one() {  # DATA -> ms to the first picture
    DISPLAY=:$n XDG_RUNTIME_DIR=$tmp/run XDG_DATA_HOME=$1 "$tmp/firstpic" "$zorb" --windir "$tmp/win" \
      --option still /s
  }
  for i in $(seq 1 "$runs"); do
    first_one "$tmp/none" >>"$tmp/f.none"
    first_one "$tmp/full" >>"$tmp/f.full"
  done
  first_none=$(median <"$tmp/f.none")
  first_full=$(median <"$tmp/f.full")
fi

ratio() { awk -v a="$1" -v b="$2" 'BEGIN{ if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
sum=$(awk -v a="$t_s" -v b="$q_s" 'BEGIN{print a + b}')
echo
echo "Adding a 24 MP JPEG (median of $runs):"
printf "  zorb --add-cat              %6.2f s  %7d KB peak\n" "$z_s" "$z_kb"
printf "  vipsthumbnail + pngquant    %6.2f s  %7d KB peak (%.2f s + %.2f s; %d KB, %d KB)\n" \
  "$sum" "$(( t_kb > q_kb ? t_kb : q_kb ))" "$t_s" "$q_s" "$t_kb" "$q_kb"
echo "  time ratio $(ratio "$z_s" "$sum") (goal at most 1.2)"
echo
echo "Start-up with 24 stored pictures against none (median of $runs):"
echo "  headless 1 s saver run      $h_full s against $h_none s: ratio $(ratio "$h_full" "$h_none")"
if [ -n "$first_none" ]; then
  echo "  first picture on Xvfb       $first_full ms against $first_none ms: ratio $(ratio "$first_full" "$first_none") (goal at most 1.2)"
else
  echo "  first picture on Xvfb       not measured (no Xvfb or no libx11-dev/libxdamage-dev)"
fi
