# Installed into a temporary prefix, every file lands where it belongs:
# the binary in bin/ and in XScreenSaver's hack directory, a well-formed
# settings description named "zorb", the desktop entry that opens the setup
# window, and a manual page that man can show.
source "$(dirname "$0")/lib.sh" "$@"

prefix=$TMP/prefix
cmake --install "$BUILD" --prefix "$prefix" >"$TMP/install.log" 2>&1 || fail "cmake --install: $(cat "$TMP/install.log")"

libexec=$(sed -n 's/^CMAKE_INSTALL_LIBEXECDIR:[A-Z]*=//p' "$BUILD/CMakeCache.txt")
for exe in bin/zorb "${libexec:-libexec}/xscreensaver/zorb"; do
  [ -x "$prefix/$exe" ] || fail "$exe is not installed"
  cmp -s "$prefix/$exe" "$ZORB" || fail "$exe is not the built zorb"
done
"$prefix/bin/zorb" --version >/dev/null || fail "the installed zorb does not run"
ok "bin/zorb and ${libexec:-libexec}/xscreensaver/zorb"

# The SDL host module, found by both installed executables from where they
# are: each shows a window of its own (the SDL host's) and ends cleanly.
if grep -q '^ZORB_SDL:BOOL=ON' "$BUILD/CMakeCache.txt"; then
  libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$BUILD/CMakeCache.txt")
  module=$prefix/${libdir:-lib}/zorb/libzorb-sdl.so
  [ -f "$module" ] || fail "the SDL host module is not installed at ${module#"$prefix"/}"
  start_xvfb 640x480
  write_settings 1 5
  for exe in bin/zorb "${libexec:-libexec}/xscreensaver/zorb"; do
    RC=0
    "$prefix/$exe" --windir "$WINDIR" --window --for 0.5 /s >"$TMP/installed.out" 2>"$TMP/installed.err" || RC=$?
    [ "$RC" = 0 ] && [ ! -s "$TMP/installed.err" ] || fail "$exe --window: exit code $RC; $(cat "$TMP/installed.err")"
  done
  ok "${module#"$prefix"/}, loaded by both"
fi

xml=$prefix/share/xscreensaver/config/zorb.xml
[ -f "$xml" ] || fail "no zorb.xml"
xmllint --noout "$xml" || fail "zorb.xml is not well-formed"
[ "$(xmllint --xpath 'string(/screensaver/@name)' "$xml")" = zorb ] || fail "zorb.xml: name is not zorb"
[ "$(xmllint --xpath 'string(/screensaver/@_label)' "$xml")" = Zorb ] || fail "zorb.xml: label is not Zorb"
arg=$(xmllint --xpath 'string(/screensaver/command/@arg)' "$xml")
case $arg in -root | --root) ;; *) fail "zorb.xml: the command is '$arg', not -root" ;; esac
ok "share/xscreensaver/config/zorb.xml"

desktop=$prefix/share/applications/zorb.desktop
[ -f "$desktop" ] || fail "no desktop entry"
grep -qx 'Type=Application' "$desktop" || fail "the desktop entry is not an application"
[ "$(sed -n '1,/^\[Desktop Action/s/^Exec=//p' "$desktop")" = "zorb /c" ] || fail "the desktop entry does not open the setup window"
ok "share/applications/zorb.desktop"

page=$(find "$prefix/share/man" -name 'zorb.[0-9]*' | head -n1)
[ -n "$page" ] || fail "no manual page"
text=$(MANWIDTH=80 man -l "$page" 2>/dev/null) || fail "man cannot show $page"
for word in XSCREENSAVER_WINDOW vozorb.ini --window-id --scale programs: SIGTERM; do
  grep -qF -- "$word" <<<"$text" || fail "the manual page does not mention $word"
done
ok "manual page ${page#"$prefix"/}"
