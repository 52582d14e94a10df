#!/usr/bin/env bash
# Runs a command with a folder in place of the account's home: the home that the password database names,
# where unixODBC reads the user's data sources (~/.odbc.ini) and D-Bus keeps its address files whatever
# HOME says. The folder is mounted there in a mount namespace of the command's own, so that nothing outside
# sees it: as root, or through user namespaces (the command keeps the account's user id) otherwise. HOME
# names the home. The folders to keep that lie in the home (a checkout, its build, the temporary folder)
# stay where they are. Exits 77, saying why, when neither can be done.
#   own_home.sh FOLDER [KEEP...] -- COMMAND [ARGUMENT...]
set -uo pipefail

if [ "${1:-}" = --in-namespace ]; then
  # In the new mount namespace, with the rights to mount there.
  shift
  user="$1" group="$2" home="$3" folder="$4"
  shift 4
  while [ "$1" != -- ]; do
    case "$1/" in
    "$home"/*)
      inside="$folder/${1#"$home"/}"
      mkdir -p -- "$inside" && mount --rbind -- "$1" "$inside" || exit 3
      ;;
    esac
    shift
  done
  shift
  mount --rbind -- "$folder" "$home" || exit 3
  cd -- "$PWD" 2>/dev/null || cd /
  if [ "$user" = 0 ]; then
    HOME="$home" exec "$@"
  fi
  # Back to the account's own user id, in a user namespace inside the one that mounted.
  HOME="$home" exec unshare --user --map-user="$user" --map-group="$group" -- "$@"
fi

[ $# -ge 2 ] || { echo "usage: own_home.sh FOLDER [KEEP...] -- COMMAND [ARGUMENT...]" >&2; exit 2; }
folder="$(readlink -f -- "$1")"
shift
keep=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  keep+=("$(readlink -f -- "$1")")
  shift
done
[ $# -ge 2 ] || { echo "usage: own_home.sh FOLDER [KEEP...] -- COMMAND [ARGUMENT...]" >&2; exit 2; }
user="$(id -u)"
home="$(getent passwd "$user" | cut -d: -f6)"
home="$(readlink -f -- "${home:-/}")"
case "$home" in
/ | "$folder" | "$folder"/*)
  echo "SKIP: the account's home ($home) cannot be replaced by $folder"
  exit 77
  ;;
esac
[ -d "$home" ] || { echo "SKIP: the account's home $home is no folder"; exit 77; }
if [ "$user" = 0 ]; then
  namespace=(unshare --mount --propagation private)
else
  namespace=(unshare --user --map-root-user --mount --propagation private)
fi
if ! "${namespace[@]}" true 2>/dev/null; then
  echo "SKIP: no mount namespace of its own can be made here (as root, or with user namespaces), so the account's home cannot be replaced"
  exit 77
fi
exec "${namespace[@]}" bash "${BASH_SOURCE[0]}" --in-namespace "$user" "$(id -g)" "$home" "$folder" "${keep[@]}" "$@"
