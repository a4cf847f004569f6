# Installed into a temporary prefix, every file lands where it belongs:
# the binary in bin/ (stripped with --strip), XScreenSaver's hack as a
# relative link to it, a well-formed settings description named "zorb", the
# desktop entry that opens the setup window and the screen-saver entry
# (both clean for desktop-file-validate, both naming the installed zorb), the
# AppStream metainfo (clean for appstreamcli validate), the documents the
# manual page points to, and a manual page that man shows, mandoc finds no
# fault in, whose options are those of --help and whose FILES are installed.
# The binary and the modules are hardened (PIE, RELRO, BIND_NOW, fortified
# calls). A plain configure needs no test library and builds a release.
source "$(dirname "$0")/lib.sh" "$@"

for tool in mandoc desktop-file-validate readelf vips appstreamcli; do
  command -v "$tool" >/dev/null || { echo "skip: $tool is not installed (scripts/install-deps.sh)"; exit 77; }
done

prefix=$TMP/prefix
cmake --install "$BUILD" --prefix "$prefix" >"$TMP/install.log" 2>&1 || fail "cmake --install: $(cat "$TMP/install.log")"

libexec=$(sed -n 's/^CMAKE_INSTALL_LIBEXECDIR:[A-Z]*=//p' "$BUILD/CMakeCache.txt")
hack=${libexec:-libexec}/xscreensaver/zorb
for exe in bin/zorb "$hack"; do
  [ -x "$prefix/$exe" ] || fail "$exe is not installed"
  cmp -s "$prefix/$exe" "$ZORB" || fail "$exe is not the built zorb"
done
[ -L "$prefix/$hack" ] || fail "$hack is a copy, not a link to bin/zorb"
link=$(readlink "$prefix/$hack")
case $link in /*) fail "$hack links to the absolute $link" ;; esac
[ "$(readlink -f "$prefix/$hack")" = "$(readlink -f "$prefix/bin/zorb")" ] || fail "$hack -> $link is not bin/zorb"
"$prefix/bin/zorb" --version >/dev/null || fail "the installed zorb does not run"
ok "bin/zorb and $hack -> $link"

stripped=$TMP/stripped
cmake --install "$BUILD" --prefix "$stripped" --strip >"$TMP/strip.log" 2>&1 || fail "cmake --install --strip: $(cat "$TMP/strip.log")"
readelf -S "$stripped/bin/zorb" | grep -q '\.symtab' && fail "--strip left the symbol table in bin/zorb"
"$stripped/bin/zorb" --version >/dev/null || fail "the stripped zorb does not run"
[ -L "$stripped/$hack" ] || fail "--strip: $hack is not a link"
ok "cmake --install --strip: bin/zorb has no symbol table and runs"

# lib/zorb holds the modules and nothing else: the picture import, the
# idle watcher, the Wayland host. The executable itself needs none of their
# libraries (libvips, libimagequant; libsystemd and what it pulls in;
# libwayland, xkbcommon), and a saver run loads none of them.
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$BUILD/CMakeCache.txt")
moddir=$prefix/${libdir:-lib}/zorb
modules="libzorb-idle.so libzorb-import.so libzorb-wayland.so"
[ "$(ls "$moddir" 2>/dev/null | tr '\n' ' ')" = "$modules " ] || fail "${libdir:-lib}/zorb holds '$(ls "$moddir" 2>/dev/null | tr '\n' ' ')', not $modules"
[ "$(ls "$stripped/${libdir:-lib}/zorb" 2>/dev/null | tr '\n' ' ')" = "$modules " ] || fail "--strip: not $modules"
module_libs='vips|imagequant|systemd|gcrypt|wayland|xkbcommon|ffi'
needed=$(readelf -d "$prefix/bin/zorb" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$needed" ] || fail "readelf -d bin/zorb lists no library"
grep -Ei "$module_libs" <<<"$needed" && fail "bin/zorb needs the modules' libraries"
readelf -d "$moddir/libzorb-import.so" | grep -q 'NEEDED.*libvips' || fail "libzorb-import.so does not need libvips"
export XDG_DATA_HOME=$TMP/data
write_settings 1 5
# What the dynamic loader loads, as it tells it: the libraries of a saver
# run, then those of --add-cat (which must show the picture libraries, or
# this way of looking sees nothing).
loaded() { sed -n 's/.*file=\([^ ]*\) .*/\1/p' "$TMP"/ld."$1".* | sort -u; }
LD_DEBUG=files LD_DEBUG_OUTPUT=$TMP/ld.saver "$prefix/bin/zorb" --windir "$WINDIR" --headless --for 1 /s \
  >"$TMP/saver.out" 2>&1 || fail "zorb --headless --for 1 /s: $(cat "$TMP/saver.out")"
grep -q '^libc\.so' <(loaded saver) || fail "LD_DEBUG shows no library of the saver run"
grep -E 'libvips\.so|libimagequant\.so' <(loaded saver) && fail "zorb --headless /s loads the picture libraries"
grep -Ei "$module_libs|libzorb-" <(loaded saver | sed 's|.*/||') && fail "zorb --headless /s loads a module or its libraries"
ok "${libdir:-lib}/zorb: $modules; bin/zorb needs $(wc -l <<<"$needed") libraries, none of the modules', and a saver run loads none"

# The installed zorb adds a cat through its module, from the prefix alone.
vips flip "$SRC/tests/data/bmp01_ref.png" "$TMP/tom.png" horizontal
out=$(LD_DEBUG=files LD_DEBUG_OUTPUT=$TMP/ld.add "$prefix/bin/zorb" --add-cat "$TMP/tom.png" --name Tom 2>&1) ||
  fail "the installed --add-cat: $out"
grep -q '^libvips\.so' <(loaded add) || fail "LD_DEBUG shows no libvips loaded by --add-cat"
[ "$out" = "added slot 24 (Tom): 316 x 269 from $TMP/tom.png" ] || fail "the installed --add-cat said: $out"
[ "$("$prefix/bin/zorb" --list-cats)" = "24  Tom  316 x 269  $TMP/tom.png" ] || fail "the installed --list-cats: $("$prefix/bin/zorb" --list-cats)"
ok "the installed zorb --add-cat: $out"

# Hardened as a distribution builds: bin/zorb a position-independent
# executable, it and every module with read-only relocations bound at start
# (BIND_NOW), the stack protector, and fortified calls where the compiler
# can size a buffer. The import and idle modules make no call whose buffer
# size is known, so hardening-check finds nothing to fortify in them; the
# executable and the Wayland host must show fortified calls.
elfs="bin/zorb $(for m in $modules; do echo "${libdir:-lib}/zorb/$m"; done)"
for elf in $elfs; do
  headers=$(readelf -lW "$prefix/$elf") && dynamic=$(readelf -dW "$prefix/$elf") || fail "readelf $elf"
  grep -q 'GNU_RELRO' <<<"$headers" || fail "$elf has no RELRO segment"
  grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic" || fail "$elf is not linked with BIND_NOW (-z now)"
done
readelf -hW "$prefix/bin/zorb" | grep -Eq 'Type:[[:space:]]+DYN' || fail "bin/zorb is not position-independent"
# _FORTIFY_SOURCE needs optimising, and stays out of the sanitizers' way.
unfortified=
grep -qx 'ZORB_SANITIZE:BOOL=ON' "$BUILD/CMakeCache.txt" && unfortified="a sanitizer build"
grep -qx 'CMAKE_BUILD_TYPE:STRING=Debug' "$BUILD/CMakeCache.txt" && unfortified="a Debug build"
if command -v hardening-check >/dev/null; then
  for elf in $elfs; do
    report=$(hardening-check "$prefix/$elf" 2>&1) || true
    for line in 'Stack protected: yes' 'Read-only relocations: yes' 'Immediate binding: yes'; do
      grep -qF "$line" <<<"$report" || fail "hardening-check $elf: no '$line': $report"
    done
    [ -n "$unfortified" ] && continue
    case $elf in
      bin/zorb | */libzorb-wayland.so) want='Fortify Source functions: yes' ;;
      *) want='Fortify Source functions: \(yes\|no, only unprotected functions found\)' ;;
    esac
    grep -q "$want" <<<"$report" || fail "hardening-check $elf: $(grep Fortify <<<"$report")"
  done
  if [ -n "$unfortified" ]; then
    ok "hardened: $(echo $elfs | wc -w) files with RELRO, BIND_NOW and the stack protector (hardening-check; no fortified calls in $unfortified)"
  else
    ok "hardened: $(echo $elfs | wc -w) files with RELRO, BIND_NOW and the stack protector; fortified calls in bin/zorb and libzorb-wayland.so (hardening-check)"
  fi
else
  echo "note: hardening-check (devscripts) is missing; the stack protector and fortified calls are not checked"
  ok "hardened: RELRO and BIND_NOW in $(echo $elfs | wc -w) files (readelf)"
fi

# Without its module, or with one that cannot load, --add-cat says so in
# one line naming the module and exits 2; the other runs do not care.
alone=$TMP/alone
mkdir -p "$alone/bin" "$alone/${libdir:-lib}/zorb"
cp "$prefix/bin/zorb" "$alone/bin/zorb"
for case in missing broken; do
  [ "$case" = broken ] && : >"$alone/${libdir:-lib}/zorb/libzorb-import.so"
  RC=0
  err=$("$alone/bin/zorb" --add-cat "$TMP/tom.png" 2>&1 >/dev/null) || RC=$?
  [ "$RC" = 2 ] || fail "$case module: --add-cat exit code $RC"
  [ "$(wc -l <<<"$err")" = 1 ] || fail "$case module: more than one line: $err"
  case $case in
    missing) grep -q '^zorb: .*libzorb-import\.so is not installed (looked for .*)$' <<<"$err" || fail "missing module: $err" ;;
    broken) grep -q "^zorb: cannot load the picture import module $alone/${libdir:-lib}/zorb/libzorb-import.so: .*short" <<<"$err" || fail "broken module: $err" ;;
  esac
  "$alone/bin/zorb" --list-cats >/dev/null || fail "$case module: --list-cats fails"
  echo "ok: $case module: $err"
done

# Both installed executables show a window of their own and end cleanly.
start_xvfb 640x480
for exe in bin/zorb "${libexec:-libexec}/xscreensaver/zorb"; do
  RC=0
  "$prefix/$exe" --windir "$WINDIR" --window --for 0.5 /s >"$TMP/installed.out" 2>"$TMP/installed.err" || RC=$?
  [ "$RC" = 0 ] && [ ! -s "$TMP/installed.err" ] || fail "$exe --window: exit code $RC; $(cat "$TMP/installed.err")"
done
ok "bin/zorb and the hack, each --window, installed alone"

xml=$prefix/share/xscreensaver/config/zorb.xml
[ -f "$xml" ] || fail "no zorb.xml"
xmllint --noout "$xml" || fail "zorb.xml is not well-formed"
[ "$(xmllint --xpath 'string(/screensaver/@name)' "$xml")" = zorb ] || fail "zorb.xml: name is not zorb"
[ "$(xmllint --xpath 'string(/screensaver/@_label)' "$xml")" = Zorb ] || fail "zorb.xml: label is not Zorb"
arg=$(xmllint --xpath 'string(/screensaver/command/@arg)' "$xml")
case $arg in -root | --root) ;; *) fail "zorb.xml: the command is '$arg', not -root" ;; esac
ok "share/xscreensaver/config/zorb.xml"

# Hints are not faults: Debian's own screen-saver entries get the one about
# their category, which the desktops that read them look for.
desktop=$prefix/share/applications/zorb.desktop
[ -f "$desktop" ] || fail "no desktop entry"
grep -qx 'Type=Application' "$desktop" || fail "the desktop entry is not an application"
[ "$(sed -n '1,/^\[Desktop Action/s/^Exec=//p' "$desktop")" = "$prefix/bin/zorb /c" ] ||
  fail "the desktop entry runs $(sed -n '1,/^\[Desktop Action/s/^Exec=//p' "$desktop"), not the installed zorb's setup window"
[ "$(sed -n '/^\[Desktop Action try\]/,$s/^Exec=//p' "$desktop")" = "$prefix/bin/zorb --window /s" ] ||
  fail "the desktop entry's action runs $(sed -n '/^\[Desktop Action try\]/,$s/^Exec=//p' "$desktop")"
out=$(desktop-file-validate --no-hints "$desktop" 2>&1) && [ -z "$out" ] || fail "desktop-file-validate: $out"
ok "share/applications/zorb.desktop"

saver=$prefix/share/applications/screensavers/zorb.desktop
[ -f "$saver" ] || fail "no screen-saver entry"
out=$(desktop-file-validate --no-hints "$saver" 2>&1) && [ -z "$out" ] || fail "desktop-file-validate: $out"
grep -qx 'Categories=Screensaver;' "$saver" || fail "the screen-saver entry is not in the Screensaver category"
[ "$(sed -n 's/^Exec=//p' "$saver")" = "$prefix/$hack --root" ] || fail "the screen-saver entry runs $(sed -n 's/^Exec=//p' "$saver")"
[ "$(sed -n 's/^TryExec=//p' "$saver")" = "$prefix/$hack" ] || fail "the screen-saver entry's TryExec is not the hack"
ok "share/applications/screensavers/zorb.desktop runs $prefix/$hack --root"

# The idle watcher's autostart entry and systemd user unit, both running
# the installed zorb --idle, neither active until the user enables it.
autostart=$prefix/share/zorb/autostart/zorb-idle.desktop
[ -f "$autostart" ] || fail "no autostart entry for the idle watcher"
out=$(desktop-file-validate "$autostart" 2>&1) && [ -z "$out" ] || fail "desktop-file-validate $autostart: $out"
[ "$(sed -n 's/^Exec=//p' "$autostart")" = "$prefix/bin/zorb --idle 5m" ] ||
  fail "the autostart entry runs $(sed -n 's/^Exec=//p' "$autostart")"
[ -z "$(find "$prefix" -path '*/autostart/*' -not -path "$prefix/share/zorb/*")" ] ||
  fail "an autostart entry is installed where it is active"
unit=$prefix/lib/systemd/user/zorb-idle.service
[ -f "$unit" ] || fail "no zorb-idle.service"
[ "$(sed -n 's/^ExecStart=//p' "$unit")" = "$prefix/bin/zorb --idle 5m" ] ||
  fail "zorb-idle.service runs $(sed -n 's/^ExecStart=//p' "$unit")"
[ -z "$(find "$prefix" -name '*.wants' -o -name '*.requires')" ] || fail "zorb-idle.service is installed enabled"
if command -v systemd-analyze >/dev/null; then
  mkdir -m 700 -p "$TMP/user-run"
  out=$(MANPATH=$prefix/share/man XDG_RUNTIME_DIR=$TMP/user-run systemd-analyze --user verify "$unit" 2>&1) &&
    [ -z "$out" ] || fail "systemd-analyze --user verify: $out"
  ok "zorb-idle.service: systemd-analyze --user verify clean; the autostart entry desktop-file-validate clean"
else
  echo "note: systemd-analyze is missing; zorb-idle.service is not verified"
  ok "the autostart entry: desktop-file-validate clean"
fi

version=$("$prefix/bin/zorb" --version | head -n1)
# AppStream: the metainfo software centres read, clean for appstreamcli,
# launching the installed desktop entry, of this version.
metainfo=$(find "$prefix/share/metainfo" -name '*.metainfo.xml' 2>/dev/null)
[ "$(wc -w <<<"$metainfo")" = 1 ] || fail "share/metainfo holds '$metainfo', not one metainfo file"
out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
id=$(xmllint --xpath 'string(/component/id)' "$metainfo")
[ "$(basename "$metainfo")" = "$id.metainfo.xml" ] || fail "$metainfo is not named after its id $id"
launchable=$(xmllint --xpath 'string(/component/launchable[@type="desktop-id"])' "$metainfo")
[ -f "$prefix/share/applications/$launchable" ] || fail "the metainfo launches $launchable, which is not installed"
top=$(xmllint --xpath 'string(/component/releases/release[1]/@version)' "$metainfo")
[ "zorb $top" = "$version" ] || fail "the metainfo's newest release is $top, the program is $version"
ok "${metainfo#"$prefix"/}: appstreamcli validate clean, launches $launchable, release $top"

# The documents, where the manual page and README send the reader.
for doc in README.md docs/idle.md docs/wayland.md docs/xscreensaver.md docs/command-line.md; do
  cmp -s "$prefix/share/doc/zorb/$doc" "$SRC/$doc" || fail "share/doc/zorb/$doc is not installed"
done
ok "share/doc/zorb: README.md and docs/{idle,wayland,xscreensaver,command-line}.md"

page=$(find "$prefix/share/man" -name 'zorb.[0-9]*' | head -n1)
[ -n "$page" ] || fail "no manual page"
text=$(MANWIDTH=80 man -l "$page" 2>/dev/null) || fail "man cannot show $page"
for word in XSCREENSAVER_WINDOW vozorb.ini --window-id --scale --option --cats programs: SIGTERM; do
  grep -qF -- "$word" <<<"$text" || fail "the manual page does not mention $word"
done
lint=$(mandoc -Tlint "$page" 2>&1) || fail "mandoc -Tlint: $lint"
[ -z "$lint" ] || fail "mandoc -Tlint: $lint"
version=$("$prefix/bin/zorb" --version | head -n1)
head -n1 "$page" | grep -qF "\"Zorb ${version#zorb }\"" || fail "the manual page is not of $version: $(head -n1 "$page")"
# Exit codes 0, 1 and 2 are listed.
codes=$(sed -n '/^\.SH "EXIT STATUS"/,/^\.SH /{/^\.TP/{n;s/^\.B //p}}' "$page" | tr '\n' ' ')
[ "$codes" = "0 1 2 " ] || fail "the manual page lists the exit codes '$codes'"
# Its OPTIONS are those of --help.
man_opts=$(sed -n '/^\.SH OPTIONS/,/^\.SH /{/^\.TP/{n;p}}' "$page" | sed 's/\\-/-/g' |
  grep -oE '(^|[ "])--?[a-z][a-z0-9-]*' | tr -d ' "' | sort -u)
help_opts=$("$prefix/bin/zorb" --help | grep -E '^  -' | sed -E 's/  +[^-].*$//; s/^  //' |
  grep -oE '(^|[ ,])--?[a-z][a-z0-9-]*' | tr -d ' ,' | sort -u)
[ -n "$man_opts" ] && [ "$man_opts" = "$help_opts" ] ||
  fail "the manual page's options differ from --help: $(diff <(echo "$man_opts") <(echo "$help_opts") | tr '\n' ' ')"
# Every file its FILES names under the prefix is installed.
files=$(sed -n '/^\.SH FILES/,/^\.SH /{/^\.TP/{n;s/^\.B //p}}' "$page" | grep -E '^(share|lib)/')
[ "$(wc -l <<<"$files")" -ge 5 ] || fail "the manual page's FILES name only: $files"
for f in $files; do [ -e "$prefix/$f" ] || fail "the manual page's FILES name $f, which is not installed"; done
grep -qx 'lib/systemd/user/zorb-idle.service' <<<"$files" || fail "FILES does not list the user unit"
grep -qx 'share/zorb/autostart/zorb-idle.desktop' <<<"$files" || fail "FILES does not list the autostart entry"
ok "manual page ${page#"$prefix"/}: mandoc -Tlint clean, $version, exit codes $codes, $(echo "$man_opts" | wc -l) options as in --help, $(wc -l <<<"$files") files of FILES installed"

# A plain configure asks for no test or benchmark library and builds a release.
plain=$TMP/plain
cmake -S "$SRC" -B "$plain" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$TMP/plain.log" 2>&1 || fail "plain configure: $(tail -5 "$TMP/plain.log")"
grep -qx 'ZORB_TESTS:BOOL=OFF' "$plain/CMakeCache.txt" || fail "a plain configure builds the tests"
grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$plain/CMakeCache.txt" || fail "a plain configure is not a release build"
ok "a plain configure needs no GoogleTest and builds a release"
