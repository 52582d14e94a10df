#!/usr/bin/env bash
# scripts/run interrupted while it builds: by Ctrl+C typed on its terminal, and by SIGINT to its process
# group where it writes into a file. It ends as interrupted, quietly: it neither says that the build
# failed nor shows the build's output, it leaves no log in the temporary folder, and on a terminal it
# clears its progress line. It builds into a folder of the test's own (stand_in_build.sh), where the first
# compile stays until it is interrupted too.
#   run_interrupted.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
BUILD="$(readlink -f "$1")"
SRC="$2"
source "$(dirname -- "$0")/harness.sh"
source "$(dirname -- "$0")/stand_in_build.sh"
command -v script >/dev/null || { echo "needs script (apt-get install bsdutils)"; exit 1; }
# Each start in a process group of its own, which takes SIGINT as a terminal's foreground group does.
set -m

interrupt() { # case where (terminal or file)
  local name="$1" where="$2" pid status=""
  local own="$TMP/$where-build" tmp="$TMP/$where-tmp" held="$TMP/$where-held" out="$TMP/$where-out"
  mkdir -p "$tmp"
  stand_in_build "$own" || { fail "$name: the build folder could not be configured"; return; }
  local run=(env "${MARK}$where" FITMARKEL_BUILD_DIR="$own" TMPDIR="$tmp" FITMARKEL_TEST_HELD="$held"
    bash "$SRC/scripts/run")
  if [ "$where" = terminal ]; then
    # What the test writes into the fifo is typed on the terminal that script gives the run.
    mkfifo "$TMP/keys"
    script -qec "$(printf '%q ' "${run[@]}")" /dev/null <"$TMP/keys" >"$out" 2>&1 &
    pid=$!
    exec 5>"$TMP/keys"
  else
    "${run[@]}" >"$out" 2>&1 </dev/null &
    pid=$!
  fi
  for _ in $(seq 1 600); do [ -e "$held" ] && break; sleep 0.1; done
  if [ ! -e "$held" ]; then
    fail "$name: the build did not begin: $(cat "$out")"
  elif [ "$where" = terminal ]; then
    printf '\003' >&5
  else
    kill -INT -- "-$pid"
  fi
  for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    fail "$name: still running"
  else
    wait "$pid"
    status=$?
  fi
  [ "$where" != terminal ] || exec 5>&-
  local problems=()
  [ "$status" != 0 ] || problems+=("it ended with status 0")
  ! grep -qF "the build failed" "$out" || problems+=("it says that the build failed")
  ! grep -qE "CXX|Linking|Built target|^-- " "$out" || problems+=("it shows the build's output")
  [ -z "$(ls -A "$tmp")" ] || problems+=("it left in the temporary folder: $(ls -A "$tmp")")
  if [ "$where" = terminal ] && [ "$(tail -c 4 "$out" | od -An -c | tr -d ' ')" != '\r033[K' ]; then
    problems+=("its line is not cleared at the end")
  fi
  if [ ${#problems[@]} -eq 0 ]; then
    pass "$name"
  else
    fail "$name: ${problems[*]} (status $status): $(cat -v "$out")"
  fi
}

interrupt "Ctrl+C on the terminal while it builds" terminal
interrupt "SIGINT to its process group while it builds, writing into a file" file

[ "$failures" -eq 0 ]
