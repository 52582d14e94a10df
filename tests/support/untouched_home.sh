#!/usr/bin/env bash
# Runs a test of the suite as on a PC set up as the README says, and fails it when it touched what the
# account has: run as root, the account's home is replaced (see own_home.sh) by one whose ~/.odbc.ini
# names a data source vemka of the account's own, a SQLite database with the shipped tables and a saved
# row, and whose ~/.cups/lpoptions holds printer options of its own. After the test both must be as they
# were, byte for byte, and the home must hold nothing new:
# a test reaches only data sources it made itself, and what it starts gets a home of the test's own.
# Not as root, the test runs as it is.
# The test's temporary files and folders, and those of what it starts, are made in a folder of its own
# (TMPDIR), open to all and sticky as /tmp is (the tests' servers run as other users). The folder and every
# process that the test starts are the tests' keeper's (keeper.sh): they go however the test ends.
#   untouched_home.sh SOURCE_DIR BUILD_DIR COMMAND [ARGUMENT...]
set -uo pipefail
source "$(dirname -- "${BASH_SOURCE[0]}")/keeper.sh"
SRC="$1"
BUILD="$2"
shift 2
TMPDIR="$(kept_folder -t fmtest-XXXXXX)" && chmod 1777 "$TMPDIR" || exit 1
export TMPDIR
[ "$(id -u)" = 0 ] || exec "$@"

TMP="$(mktemp -d)"
home="$TMP/home"
mkdir -p "$home/own"
own="$home/own/vemka.db"
if ! sqlite3 -batch -bail "$own" 3<"$SRC/data/schema.sql" 4<"$SRC/data/weight-limits-men.csv" \
  5<"$SRC/data/weight-limits-women.csv" >"$TMP/made.log" 2>&1 <<'SQL'; then
.read /dev/fd/3
CREATE TEMP TABLE staging (s, z1, z2, z3, z4, source);
.import --csv --skip 1 /dev/fd/4 staging
INSERT INTO dx1234_m SELECT s, z1, z2, z3, z4 FROM staging;
DELETE FROM staging;
.import --csv --skip 1 /dev/fd/5 staging
INSERT INTO dx1234_w SELECT s, z1, z2, z3, z4 FROM staging;
INSERT INTO xmsz (nj, xm_z_m, xm_5_m) VALUES ('41', '1', '0');
SQL
  echo "FAIL: the account's own data source could not be made: $(cat "$TMP/made.log")"
  exit 1
fi
printf '[vemka]\nDriver=SQLite3\nDatabase=%s\n' "$own" >"$home/.odbc.ini"
# And printer options of its own, as the lpoptions tool keeps them.
mkdir -m 700 "$home/.cups"
printf 'Default office\nDest office copies=2 sides=two-sided-long-edge\n' >"$home/.cups/lpoptions"
cp -p "$own" "$TMP/own.db"
cp -p "$home/.odbc.ini" "$TMP/odbc.ini"
cp -p "$home/.cups/lpoptions" "$TMP/lpoptions"
in_home() { # COMMAND [ARGUMENT...]
  bash "$(dirname -- "${BASH_SOURCE[0]}")/own_home.sh" "$home" "$SRC" "$BUILD" "${TMPDIR:-/tmp}" "$PWD" -- "$@"
}
# A first run of nothing makes the folders in which the folders kept are mounted, where they lie in the
# account's home: they are no addition of the test's.
if ! out="$(in_home true)"; then
  echo "not checked for what it touches: $out"
  "$@"
  exit
fi
contents() {
  (cd "$home" && find . -mindepth 1 -printf '%P\n') | sort
}
contents >"$TMP/before"

in_home "$@"
status=$?

problems=()
cmp -s "$own" "$TMP/own.db" || problems+=("it changed the account's own data source vemka ($own)")
cmp -s "$home/.odbc.ini" "$TMP/odbc.ini" || problems+=("it changed the account's ~/.odbc.ini")
cmp -s "$home/.cups/lpoptions" "$TMP/lpoptions" || problems+=("it changed the account's ~/.cups/lpoptions")
added="$(contents | comm -13 "$TMP/before" -)"
[ -z "$added" ] || problems+=("it put into the account's home: $(tr '\n' ' ' <<<"$added")")
for problem in "${problems[@]}"; do
  echo "FAIL: $problem"
done
[ ${#problems[@]} -eq 0 ] || exit 1
exit "$status"
