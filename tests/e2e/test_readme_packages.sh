# README's install section lists the Debian packages a build needs as one
# apt-get command; they are the packages of `install-deps.sh --for run`,
# which run.sh installs and scripts/check-build-deps.sh proves enough in a
# fresh Debian 12. The two lists may not drift apart; nor may the Debian
# package's Build-Depends (debian/control), which are the same but for the
# compiler that dpkg-buildpackage takes for granted.
source "$(dirname "$0")/lib.sh" "$@"

readme=$(sed -n '/^sudo apt-get install /,/[^\\]$/p' "$SRC/README.md" | sed 's/\\$//' | tr -s ' \n' '\n' |
  grep -v -e '^sudo$' -e '^apt-get$' -e '^install$' -e '^$' | sort)
script=$(bash "$SRC/scripts/install-deps.sh" --for run --list | sort)
[ -n "$readme" ] || fail "README has no 'sudo apt-get install' line"
[ "$readme" = "$script" ] ||
  fail "README's packages differ from install-deps.sh --for run: $(diff <(echo "$readme") <(echo "$script") | grep '^[<>]' | tr '\n' ' ')"
# The build-only list is part of the full one.
full=$(bash "$SRC/scripts/install-deps.sh" --for test --list | sort)
missing=$(comm -23 <(echo "$script") <(echo "$full"))
[ -z "$missing" ] || fail "install-deps.sh --for test lacks $missing"
ok "README's $(echo "$readme" | wc -l) packages are install-deps.sh --for run's"

control=$(sed -n '/^Build-Depends:/,/^$/p' "$SRC/debian/control" | tail -n +2 | tr -d ' ,' | grep . |
  grep -v '^debhelper-compat' | sort)
[ "$control" = "$(grep -vx 'build-essential\|g++' <<<"$script")" ] ||
  fail "debian/control's Build-Depends differ: $(diff <(echo "$control") <(grep -vx 'build-essential\|g++' <<<"$script") | grep '^[<>]' | tr '\n' ' ')"
ok "debian/control builds from the same $(echo "$control" | wc -l) packages"
