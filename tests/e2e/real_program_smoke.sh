#!/usr/bin/env bash
# The real executable on a virtual display of its own, on a data source made by scripts/setup-data in a
# folder of its own: it starts, shows the splash and then the start window, and ends with status 0 when the
# start window's exit button is clicked; a second run logs in, re-logs in and exits from the keyboard.
# Not part of CTest: it needs Xvfb and xdotool (apt-get install xvfb xdotool).
#   tests/e2e/real_program_smoke.sh [path/to/fitmarkel]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BIN="${1:-$ROOT/build/src/app/fitmarkel}"

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "needs $tool (apt-get install xvfb xdotool)"; exit 2; }
done

# Its folder and the processes it starts are the tests' keeper's: gone once the script has ended, however.
source "$ROOT/tests/support/keeper.sh"
TMP="$(kept_folder)"
# The server picks a free display itself and writes its number once it accepts clients, so that runs
# side by side never pick the same one.
Xvfb -displayfd 3 -noreset -screen 0 1600x1000x24 -nolisten tcp 3>"$TMP/display" 2>/dev/null &
for _ in $(seq 1 100); do [ -s "$TMP/display" ] && break; sleep 0.1; done
[ -s "$TMP/display" ] || { echo "Xvfb did not start"; exit 1; }
# Qt's X11 platform whatever the caller's environment chose (the test command's is offscreen).
DISPLAY=":$(head -n 1 "$TMP/display")"
export DISPLAY QT_QPA_PLATFORM=xcb
unset XAUTHORITY WAYLAND_DISPLAY

export FITMARKEL_DATA_HOME="$TMP/data"
bash "$ROOT/scripts/setup-data" >/dev/null
export ODBCINI="$FITMARKEL_DATA_HOME/odbc.ini"

# The id of the window whose title begins with the one given, once it holds the keyboard focus (within
# 10 s): keys typed before then reach another window, or none.
focused() { # title
  local id name
  for _ in $(seq 1 100); do
    if id="$(xdotool getwindowfocus 2>/dev/null)" && name="$(xdotool getwindowname "$id" 2>/dev/null)" \
      && [[ "$name" == "$1"* ]]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  echo "no window $1 with the focus" >&2
  return 1
}
# Types the keys once the window titled so holds the focus.
press() { # title keys
  focused "$1" >/dev/null && xdotool key "$2"
}
ended() { # pid: waits up to 10 s for the program to end and prints its status
  for _ in $(seq 1 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$1" 2>/dev/null; then
    kill "$1"
    echo "still running"
    return 1
  fi
  local status=0
  wait "$1" || status=$?
  echo "status $status"
  [ "$status" = 0 ]
}

# 1. Start window, then its exit button "退出(&X)" (x 1143, y 312, 361 × 100 units).
"$BIN" &
pid=$!
start="$(focused 登录管理系统)"
eval "$(xdotool getwindowgeometry --shell "$start")"
xdotool mousemove $((X + 1323 * 7 / 32)) $((Y + 362 / 4)) click 1
ended "$pid"

# 2. Alt+L logs in, Alt+I re-logs in, Alt+L again, Alt+X exits from the frame.
"$BIN" &
pid=$!
press 登录管理系统 alt+l
press CorvanelFitmarkel alt+i
press 登录管理系统 alt+l
press CorvanelFitmarkel alt+x
ended "$pid"
echo "real program: OK"
