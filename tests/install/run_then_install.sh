#!/usr/bin/env bash
# The README's steps in its order, on a machine without a display: scripts/run builds, then says in one
# line that the program needs a graphical session and ends non-zero, with no abort of Qt's and none of
# the build's output; `cmake --install` of its build folder then installs the launcher, the weight-limit
# loader and the menu entry, and the installed launcher started from a terminal says the same line, with
# Qt's X11 platform chosen through QT_QPA_PLATFORM too.
# scripts/run builds into a folder of the test's own, with the compiling left out (stand_in_build.sh).
#   run_then_install.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname -- "$0")/own_account_home.sh"
BUILD="$(readlink -f "$1")"
SRC="$2"
source "$(dirname -- "$0")/harness.sh"
source "$(dirname -- "$0")/stand_in_build.sh"

own="$TMP/build"
stand_in_build "$own" || exit 1

# A user without a display and without a data source: the system's files of the test, a fresh HOME.
sysini="$TMP/sysini"
mkdir -p "$sysini" "$TMP/home"
cp /etc/odbcinst.ini "$sysini/odbcinst.ini"
: >"$sysini/odbc.ini"
as_user=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u ODBCINI -u XDG_DATA_HOME -u FITMARKEL_DATA_HOME
  ODBCSYSINI="$sysini" HOME="$TMP/home")
needs="fitmarkel needs a graphical session: neither DISPLAY nor WAYLAND_DISPLAY is set."
# Whether a start without a display said so in one line (this line, when given), ended non-zero and was not
# aborted.
refused() { # status output [line]
  [ "$1" -ne 0 ] && [ "$1" -lt 128 ] && [ "$(grep -c "graphical session" "$2")" = 1 ] \
    && grep -qxF "${3:-$needs}" "$2" && ! grep -qiE "qt\.qpa|platform plugin|abort" "$2"
}

"${as_user[@]}" FITMARKEL_BUILD_DIR="$own" bash "$SRC/scripts/run" >"$TMP/run.log" 2>&1 </dev/null
status=$?
if refused "$status" "$TMP/run.log"; then
  pass "scripts/run without a display says that a graphical session is needed (status $status)"
else
  fail "scripts/run without a display (status $status): $(cat "$TMP/run.log")"
fi
if grep -q "^Building " "$TMP/run.log" && ! grep -qE "CXX|Linking|Built target|^-- " "$TMP/run.log"; then
  pass "scripts/run's build says that it builds, without the build's output"
else
  fail "scripts/run's build printed: $(cat "$TMP/run.log")"
fi

PREFIX="$TMP/prefix"
if cmake --install "$own" --prefix "$PREFIX" >"$TMP/install.log" 2>&1 && [ -x "$PREFIX/bin/fitmarkel" ] \
  && [ -x "$PREFIX/bin/fitmarkel-load-limits" ] && [ -f "$PREFIX/share/applications/fitmarkel.desktop" ]; then
  pass "the install right after scripts/run installs the launcher, the loader and the menu entry"
else
  fail "the install after scripts/run: $(cat "$TMP/install.log")"
fi

# The installed launcher where no display is to be had, also with Qt's X11 platform chosen.
launcher_refuses() { # case line [setting...]
  local name="$1" line="$2" status
  shift 2
  "${as_user[@]}" "$@" "$PREFIX/bin/fitmarkel" >"$TMP/launcher.log" 2>&1 </dev/null
  status=$?
  if refused "$status" "$TMP/launcher.log" "$line"; then
    pass "the installed launcher $name says so (status $status)"
  else
    fail "the installed launcher $name (status $status): $(cat "$TMP/launcher.log")"
  fi
}
launcher_refuses "without a display" "$needs"
launcher_refuses "without a display, QT_QPA_PLATFORM=xcb" "$needs" QT_QPA_PLATFORM=xcb
# A DISPLAY that names no display anybody answers on (here one that cannot even be parsed, so that no
# other display of the machine is reached).
launcher_refuses "with a display that cannot be reached" \
  "fitmarkel needs a graphical session: the display :none that DISPLAY names cannot be reached." DISPLAY=:none

[ "$failures" -eq 0 ]
