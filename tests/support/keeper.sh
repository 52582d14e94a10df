# Sourced first by the suite's shell scripts: whatever the script starts or makes, it owns until it is gone,
# however it ends. The script runs as the owner of a watcher of the tests' keeper (fm_test_keeper, see
# keeper.cpp); where it is not yet one, it starts again as one, in the same process. Every process that it
# starts, and what those start, carries a mark of the script's in its environment (unless it clears its
# environment). Once the script has ended, however it ended, the watcher ends those still running
# (SIGTERM, then SIGKILL) and removes the folders handed over. The script waits for that at its end, also at an
# interrupt, a terminate or a hang-up (through the EXIT trap, which bash runs then too: a script that sources
# this sets no EXIT trap of its own); killed outright, it is seen to end by the watcher.
#   kept_folder [MKTEMP-ARGUMENT...]   makes a temporary folder (mktemp -d), hands it over, prints its path
keeper_owner="${FM_KEEPER:-}"
if [ "${keeper_owner%% *}" != "$$" ]; then
  keeper_program="${FM_KEEPER_PROGRAM:-${FITMARKEL_BUILD_DIR:-$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/../.." && pwd)/build}/tests/support/fm_test_keeper}"
  if [ ! -x "$keeper_program" ]; then
    echo "$0: needs the tests' keeper $keeper_program (scripts/test builds it)" >&2
    exit 1
  fi
  exec "$keeper_program" run "$BASH" "$0" "$@"
fi

keeper_socket="${keeper_owner#* }"
keeper_ask() { # request...
  local answer=""
  if printf '%s\n' "$*" >&"$keeper_socket" && IFS= read -r answer <&"$keeper_socket" && [ "$answer" = ok ]; then
    return 0
  fi
  echo "$0: the tests' keeper did not take \"$*\": ${answer:-no answer}" >&2
  return 1
}
kept_folder() ( # [mktemp-argument...]
  # Made and handed over whole: this subshell ignores the signals that end a script (the script still takes them).
  trap '' INT TERM HUP
  folder="$(mktemp -d "$@")" || exit
  [[ "$folder" == /* ]] || folder="$PWD/$folder"
  keeper_ask folder "$folder" && printf '%s\n' "$folder"
)
keeper_end() {
  # Only the script itself, not a subshell of it that ends before it has become another program; its process
  # id read from /proc, which a subshell stopped before it ran its command does not always tell by $BASHPID.
  local self
  read -r self _ </proc/self/stat && [ "$self" = "$$" ] || return 0
  printf 'end\n' >&"$keeper_socket" 2>/dev/null || :
  # The watcher closes the socket once it is done.
  while IFS= read -r _ <&"$keeper_socket"; do :; done
}
trap keeper_end EXIT
