# Sourced by the install tests: a private folder, and the count of failed checks (the test passes when it
# stays 0). The folder and every process that the test starts are the tests' keeper's (support/keeper.sh):
# gone once the test has ended, however.
# A start given a mark carries it in its environment, and so does every process started from it, even
# one that a desktop launch detaches from the test: the test finds what it started by its mark, never by
# a name or a path that another process on the machine may hold too.
source "$(dirname -- "${BASH_SOURCE[0]}")/../support/keeper.sh"
TMP="$(kept_folder)" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "PASS: $*"; }
# No session bus: a desktop launch reaches neither the user's nor one started for it.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$TMP/no-bus"

# A mark is given to a start as a setting of env: env "${MARK}name" COMMAND...
MARK="FITMARKEL_TEST_MARK=$TMP/"
# The ids of the processes that carry the mark named (every mark of the test's for "").
marked() { # name
  local f id whole=(-x)
  [ -n "$1" ] || whole=()
  for f in /proc/[0-9]*/environ; do
    if grep -qzF "${whole[@]}" -- "$MARK$1" "$f" 2>/dev/null; then
      id="${f#/proc/}"
      echo "${id%/environ}"
    fi
  done
}
