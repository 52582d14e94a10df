#!/usr/bin/env bash
# scripts/run and scripts/test on a machine that lacks packages, started by a user who is not root and
# has no sudo, or a sudo that does not work: each stops at once, names the missing packages and the
# apt-get commands to run as root, the very ones it runs when started as root, and exits non-zero;
# nothing is installed and nothing is built.
#   packages_without_root.sh SOURCE_DIR
set -uo pipefail
SRC="$1"
source "$(dirname -- "$0")/../support/keeper.sh"
TMP="$(kept_folder)" || exit 1
failures=0

# A PATH with only what the scripts need before they install, a user id that is not 0, no package
# installed, and apt-get, cmake and sudo that note each call.
tools="$TMP/bin"
mkdir -p "$tools"
for t in bash dirname basename grep env; do ln -s "$(command -v "$t")" "$tools/$t"; done
printf '#!/bin/sh\nexit 1\n' > "$tools/dpkg-query"
# What it does as root around the install, so that no service of the system is left running, is noted
# too.
for t in apt-get cmake mkdir rm rmdir systemctl; do printf '#!/bin/sh\necho "%s $*" >> "%s/called"\n' "$t" "$TMP" > "$tools/$t"; done
# The stub tee reads all it is given, as tee does, with what the shell has itself: a tee that ended before
# its writer had written would end that writer by SIGPIPE.
printf '#!/bin/sh\nwhile IFS= read -r line || [ -n "$line" ]; do :; done\necho "tee $*" >> "%s/called"\n' "$TMP" > "$tools/tee"
chmod +x "$tools"/*

# shellcheck disable=SC1090
packages() { (source "$SRC/scripts/lib.sh"; eval "echo \${$1[*]}"); }
run_packages="$(packages RUN_PACKAGES)"
test_packages="$(packages TEST_PACKAGES)"

# The script run by the user id given, not through sudo; what it called is noted in $TMP/called.
run_as() { # uid script
  printf '#!/bin/sh\n[ "$1" = -u ] && echo %s || echo "uid=%s"\n' "$1" "$1" > "$tools/id"
  chmod +x "$tools/id"
  rm -f "$TMP/called"
  PATH="$tools" SUDO_UID= bash "$SRC/scripts/$2" </dev/null 2>&1
}
check() { # case script expected-packages
  local name="$1" script="$2" expected="$3" out status calls=() run
  # As root it runs apt-get (and then stops, the tools it goes on with being absent).
  run_as 0 "$script" >/dev/null
  [ ! -e "$TMP/called" ] || mapfile -t calls < <(grep '^apt-get ' "$TMP/called")
  run="$(printf '%s && ' "${calls[@]}")"
  run="${run% && }"
  out="$(run_as 1000 "$script")"
  status=$?
  local problems=()
  [ "$status" -ne 0 ] || problems+=("exit status 0")
  [[ "$run" == "apt-get update && apt-get install -y --no-install-recommends $expected" ]] ||
    problems+=("as root it runs '$run'")
  grep -qxF "    $run" <<<"$out" || problems+=("the command printed is not the one run as root ('$run')")
  grep -qF "These packages are missing: $expected." <<<"$out" || problems+=("the missing packages are not named")
  grep -q "root" <<<"$out" || problems+=("root is not mentioned")
  [ ! -e "$TMP/called" ] || problems+=("it went on: $(cat "$TMP/called")")
  if [ ${#problems[@]} -eq 0 ]; then
    echo "PASS: $name"
  else
    echo "FAIL: $name: ${problems[*]} (status $status)"
    echo "$out" | sed 's/^/    | /'
    failures=$((failures + 1))
  fi
}

check "run without sudo" run "$run_packages"
check "test without sudo" test "$run_packages $test_packages"
# A sudo that asks for a password where nobody can type it: asking whether it works is no harm.
printf '#!/bin/sh\ncase "$1" in -n|-v) exit 1;; esac\necho "sudo $*" >> "%s/called"\nexit 1\n' "$TMP" > "$tools/sudo"
chmod +x "$tools/sudo"
check "run with a sudo that does not work" run "$run_packages"
check "test with a sudo that does not work" test "$run_packages $test_packages"

[ "$failures" -eq 0 ]
