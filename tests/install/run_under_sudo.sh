#!/usr/bin/env bash
# The scripts that build, started with sudo in a checkout of the user's own: each says in one line to run
# it as oneself, without sudo, and ends non-zero having changed nothing: no package installed, nothing
# configured or built, the checkout as it was (so the user's own next run works). Started from a root
# shell that sudo -i gave, in root's own checkout, it goes on. The user id 0 is stood in for by an `id`
# that says so; apt-get and cmake note their calls.
#   run_under_sudo.sh SOURCE_DIR
set -uo pipefail
SRC="$1"
source "$(dirname -- "$0")/harness.sh"

tools="$TMP/bin"
mkdir -p "$tools"
printf '#!/bin/sh\n[ "$1" = -u ] && echo 0 || echo "uid=0(root) gid=0(root)"\n' >"$tools/id"
for t in apt-get cmake; do printf '#!/bin/sh\necho "%s $*" >> "%s/called"\nexit 1\n' "$t" "$TMP" >"$tools/$t"; done
chmod +x "$tools"/*

# A checkout of the user's: its scripts, owned by the user (as root, by nobody, who stands in for one).
clone="$TMP/clone"
mkdir -p "$clone"
cp -R "$SRC/scripts" "$clone/"
[ "$(id -u)" != 0 ] || chown -R 65534:65534 "$clone"
user="$(stat -c %u "$clone")"
listing() { (cd "$clone" && find . -printf '%P %s %T@\n') | sort; }

# The script started through sudo by the user with the id given; its output in $TMP/out, its calls in
# $TMP/called.
under_sudo() { # script sudo-uid
  rm -f "$TMP/called"
  (cd "$clone" && PATH="$tools:$PATH" SUDO_USER=somebody SUDO_UID="$2" SUDO_GID="$2" \
    bash "scripts/$1" </dev/null >"$TMP/out" 2>&1)
}

before="$(listing)"
for script in run test load-weight-limits bench; do
  under_sudo "$script" "$user"
  status=$?
  problems=()
  [ "$status" -ne 0 ] || problems+=("exit status 0")
  [ "$(wc -l <"$TMP/out")" = 1 ] || problems+=("not one line")
  grep -qF "$script: run it as yourself (somebody), without sudo" "$TMP/out" || problems+=("not told to run it without sudo")
  [ ! -e "$TMP/called" ] || problems+=("it went on: $(cat "$TMP/called")")
  [ "$(listing)" = "$before" ] || problems+=("the checkout changed: $(ls -A "$clone")")
  if [ ${#problems[@]} -eq 0 ]; then
    pass "sudo scripts/$script in the user's checkout says to run it without sudo, changing nothing"
  else
    fail "sudo scripts/$script in the user's checkout: ${problems[*]} (status $status): $(cat "$TMP/out")"
  fi
done

# sudo -i: the user's id is still named, but the checkout is root's (here: another user's than the one
# sudo names).
under_sudo run "$((user + 1))"
if grep -q "^cmake " "$TMP/called" 2>/dev/null && ! grep -qF "without sudo" "$TMP/out"; then
  pass "a root shell of sudo -i in root's own checkout builds"
else
  fail "a root shell of sudo -i in root's own checkout: $(cat "$TMP/out")"
fi

[ "$failures" -eq 0 ]
