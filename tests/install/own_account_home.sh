# Sourced first by the install tests that start the launcher without a data source of its own: unixODBC
# finds the account's ~/.odbc.ini through the password database whatever HOME says, so the test runs
# again with the account's home replaced by an empty folder of its own (tests/support/own_home.sh), the
# checkout, the folders given as arguments and the temporary folder kept in place. Skipped, saying why,
# where that cannot be done. The folder is handed to the tests' keeper outside the namespace, where nothing is
# mounted in it, and removed there once the test has ended.
source "$(dirname -- "${BASH_SOURCE[0]}")/../support/keeper.sh"
if [ -z "${FITMARKEL_TEST_OWN_HOME:-}" ]; then
  own_account_home_keep=("$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/../.." && pwd)" "${TMPDIR:-/tmp}" "$PWD")
  for own_account_home_argument in "$@"; do
    [ ! -d "$own_account_home_argument" ] || own_account_home_keep+=("$own_account_home_argument")
  done
  own_account_home="$(kept_folder)" || exit 1
  FITMARKEL_TEST_OWN_HOME=1 bash "$(dirname -- "${BASH_SOURCE[0]}")/../support/own_home.sh" "$own_account_home" \
    "${own_account_home_keep[@]}" -- bash "$0" "$@"
  exit
fi
unset FITMARKEL_TEST_OWN_HOME
