# The desktop's wish for reduced motion, state by state, on a private
# session bus (dbus-daemon) with GNOME's settings in dconf (gsettings, the
# real dconf service) and a stand-in settings portal (portal_standin.py:
# Debian 12's portal publishes no reduced-motion), KDE's kdeglobals in a
# temporary XDG config: which option the saver on Xvfb runs (by the timer
# its trace shows: Still every N s, Floating every second, Expanding every
# 800 ms at rate 47), the one line it says, and vozorb.ini never changed.
# Debian 12's GNOME schemas have no reduced-motion key of their own in
# org.gnome.desktop.a11y.interface, which newer GNOME has beside
# enable-animations; a schema of that name with such a key (a boolean
# here) stands in for it in the rows that set it.
source "$(dirname "$0")/lib.sh" "$@"

command -v dbus-daemon >/dev/null || { echo "skip: no dbus-daemon (scripts/install-deps.sh)"; exit 77; }
command -v gsettings >/dev/null || { echo "skip: no gsettings (libglib2.0-bin, scripts/install-deps.sh)"; exit 77; }
[ -x /usr/libexec/dconf-service ] || { echo "skip: no dconf-service (scripts/install-deps.sh)"; exit 77; }
/usr/bin/python3 -c 'from gi.repository import Gio' 2>/dev/null ||
  { echo "skip: no python3-gi for the stand-in portal (scripts/install-deps.sh)"; exit 77; }
start_xvfb 640x480
unset DBUS_SESSION_BUS_ADDRESS GSETTINGS_SCHEMA_DIR
command -v glib-compile-schemas >/dev/null || fail "no glib-compile-schemas (libglib2.0-bin)"
mkdir "$TMP/schemas"
cat >"$TMP/schemas/org.gnome.desktop.a11y.interface.gschema.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<schemalist>
  <schema id="org.gnome.desktop.a11y.interface" path="/org/gnome/desktop/a11y/interface/">
    <key name="high-contrast" type="b"><default>false</default></key>
    <key name="reduced-motion" type="b"><default>false</default></key>
  </schema>
</schemalist>
XML
glib-compile-schemas "$TMP/schemas" || fail "glib-compile-schemas"

# case       portal  gnome  kde  stored  motion   shows     says
cases='
portal1      1       -      -    3/5     -        still/20  portal
portal0      0       -      -    3/5     -        expanding -
portal0-gno  0       false  -    3/5     -        expanding -
oldportal1   old1    -      -    2/30    -        still/30  portal
nokey-gnome  none    false  -    3/5     -        still/20  GNOME
gnome-off    -       false  -    2/5     -        still/20  GNOME
gnome-on     -       true   -    3/5     -        expanding -
a11y-on      -       a11y-true  -  3/5   -        still/20  GNOME
a11y-off     -       a11y-false -  3/5   -        expanding -
kde0         -       -      0    3/5     -        still/20  KDE
kde1         -       -      1    3/5     -        expanding -
silent-kde0  silent  -      0    3/5     -        still/20  KDE
nothing      nobus   -      -    3/5     -        expanding -
nothing-flo  nobus   -      -    2/5     -        floating  -
portal1-full 1       -      -    3/5     full     expanding -
gnome-full   -       false  -    2/5     full     floating  -
reduced      nobus   -      -    3/5     reduced  still/20  --motion
still-kde0   -       -      0    1/3     -        still/3   -
'
while read -r name portal gnome kde stored motion shows says; do
  [ -n "$name" ] || continue
  dir=$TMP/$name
  mkdir -p "$dir/config" "$dir/xdg"
  export XDG_CONFIG_HOME=$dir/config XDG_CONFIG_DIRS=$dir/xdg
  bus= portal_pid=
  if [ "$portal" != nobus ]; then
    dbus-daemon --session --nofork --address="unix:path=$dir/bus" >"$dir/bus.log" 2>&1 &
    bus=$!
    PIDS+=($bus)
    for i in $(seq 1 "$(tries 0.05)"); do [ -S "$dir/bus" ] && break; sleep 0.05; done
    [ -S "$dir/bus" ] || fail "$name: dbus-daemon did not start: $(cat "$dir/bus.log")"
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/bus
    case $gnome in
      -) ;;
      a11y-*)
        export GSETTINGS_SCHEMA_DIR=$TMP/schemas
        gsettings set org.gnome.desktop.a11y.interface reduced-motion "${gnome#a11y-}" ||
          fail "$name: gsettings set reduced-motion ${gnome#a11y-}"
        [ "$(gsettings get org.gnome.desktop.a11y.interface reduced-motion)" = "${gnome#a11y-}" ] ||
          fail "$name: dconf did not keep reduced-motion ${gnome#a11y-}" ;;
      *)
        gsettings set org.gnome.desktop.interface enable-animations "$gnome" ||
          fail "$name: gsettings set enable-animations $gnome"
        [ "$(gsettings get org.gnome.desktop.interface enable-animations)" = "$gnome" ] ||
          fail "$name: dconf did not keep enable-animations $gnome" ;;
    esac
    if [ "$portal" != - ]; then
      /usr/bin/python3 "$E2E/portal_standin.py" "$portal" >"$dir/portal.out" 2>&1 &
      portal_pid=$!
      PIDS+=($portal_pid)
      for i in $(seq 1 "$(tries 0.05)"); do grep -q ready "$dir/portal.out" && break; sleep 0.05; done
      grep -q ready "$dir/portal.out" || fail "$name: the stand-in portal did not start: $(cat "$dir/portal.out")"
    fi
  fi
  [ "$kde" = - ] || printf '[General]\nColorScheme=Breeze\n\n[KDE]\nAnimationDurationFactor=%s\n' "$kde" >"$dir/config/kdeglobals"
  write_settings "${stored%/*}" "${stored#*/}"
  cp "$WINDIR/vozorb.ini" "$dir/stored.ini"
  args=(--windir "$WINDIR" --for 1.5 --trace "$dir/trace.json")
  [ "$motion" = - ] || args+=(--motion "$motion")
  "$ZORB" "${args[@]}" /s >"$dir/out" 2>"$dir/err" || fail "$name: zorb ${args[*]}: $(cat "$dir/err")"
  cmp -s "$WINDIR/vozorb.ini" "$dir/stored.ini" || fail "$name: vozorb.ini changed"

  # The periods the saver's timer was set to, after the first tick's.
  periods=$(sed -n 's/.*"call": "SetTimer".*"ms": \([0-9]*\).*/\1/p' "$dir/trace.json" | tail -n +2 | sort -u | paste -sd' ')
  case $shows in
    still/*) want="$(( ${shows#still/} * 1000 ))" ;;
    floating) want=$(( ${stored#*/} * 1000 ))' 1000' ;;
    expanding) want=$(( ${stored#*/} * 1000 ))' 800' ;;
  esac
  want=$(tr ' ' '\n' <<<"$want" | sort -u | paste -sd' ')
  [ "$periods" = "$want" ] || fail "$name: timer periods '$periods', not '$want' ($shows): $(cat "$dir/err")"
  lines=$(grep -c 'reduced motion' "$dir/err" || true)
  if [ "$says" = - ]; then
    [ "$lines" = 0 ] || fail "$name: says $(cat "$dir/err")"
  else
    [ "$lines" = 1 ] || fail "$name: not one line of reduced motion: $(cat "$dir/err")"
    grep -q "^zorb: reduced motion ([^)]*$says[^)]*): the pictures Still, every ${shows#still/} seconds, instead of" "$dir/err" ||
      fail "$name: $(cat "$dir/err")"
  fi
  ok "$name: $shows$([ "$says" = - ] || echo ", saying: $(cat "$dir/err")")"
  for p in $portal_pid $bus; do
    kill -TERM "$p" 2>/dev/null
    wait "$p" 2>/dev/null || true
    # Ended: not to be signalled again at the end, when the pid may be another's.
    kept=()
    for q in "${PIDS[@]}"; do [ "$q" = "$p" ] || kept+=("$q"); done
    PIDS=("${kept[@]}")
  done
  unset DBUS_SESSION_BUS_ADDRESS GSETTINGS_SCHEMA_DIR
done <<<"$cases"
