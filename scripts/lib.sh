# Shared by scripts/run, scripts/test and scripts/bench: installs what is missing, configures and builds.
set -euo pipefail

ROOT="$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${FITMARKEL_BUILD_DIR:-$ROOT/build}"

# Started with sudo in a folder of the user's own, it would build there as root, leaving files that the
# user's own next run cannot change, and run the program on root's data: it says so in one line and
# changes nothing. It asks for sudo itself when it installs packages. (A root shell in root's own
# folder, sudo -i included, builds as it is.)
if [ "$(id -u)" = 0 ] && [ -n "${SUDO_UID:-}" ] && [ "$SUDO_UID" != 0 ]; then
  folder="$BUILD_DIR"
  while [ ! -e "$folder" ]; do folder="$(dirname -- "$folder")"; done
  if [ "$(stat -c %u -- "$ROOT")" = "$SUDO_UID" ] || [ "$(stat -c %u -- "$folder")" = "$SUDO_UID" ]; then
    printf '%s: run it as yourself (%s), without sudo: %s %s %s\n' "$(basename -- "$0")" "${SUDO_USER:-user $SUDO_UID}" \
      "it asks for sudo itself when it installs packages, and as root it would build into your folder" "$ROOT" \
      "files that you could not change." >&2
    exit 1
  fi
  unset folder
fi

# What building and running the program need.
RUN_PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev libqt6sql6-odbc
  odbcinst unixodbc-dev libsqliteodbc sqlite3
  fonts-wqy-microhei fonts-liberation fonts-dejavu-core
  qt6-translations-l10n python3-fonttools
  libcups2-dev libxcb1-dev
)
# What the tests need beside: a private print scheduler, a private PostgreSQL server, the desktop entry's check,
# virtual X displays and a window manager on one of them, and the formatter that the tree is checked with.
TEST_PACKAGES=(
  cups-daemon cups-client
  postgresql odbc-postgresql
  desktop-file-utils
  xvfb openbox
  # A desktop's start of the menu entry (gio), and a window found and read (xdotool, xclip).
  libglib2.0-bin xdotool xclip
  clang-format
)

# Installs the missing ones of the given packages as root, or through a sudo that works; otherwise stops
# with the commands to run as root, as they would be run here.
install_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    local install=(apt-get install -y --no-install-recommends "${missing[@]}")
    become_root "These packages are missing: ${missing[*]}." "apt-get update && ${install[*]}"
    echo "Installing: ${missing[*]}"
    "${AS_ROOT[@]}" apt-get update
    local status=0
    hold_services "${missing[@]}"
    trap 'release_services' EXIT
    "${AS_ROOT[@]}" env DEBIAN_FRONTEND=noninteractive "${install[@]}" || status=$?
    trap - EXIT
    release_services
    [ "$status" -eq 0 ] || exit "$status"
  fi
  # libsqliteodbc registers its driver when odbcinst is present; make sure it is registered.
  if ! odbcinst -q -d -n SQLite3 >/dev/null 2>&1; then
    local so entry='[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=%s\nSetup=%s\n'
    so="$(dpkg -L libsqliteodbc | grep '/libsqlite3odbc\.so$' | head -n 1)"
    become_root "The SQLite ODBC driver is not registered." \
      "printf '$entry' $(printf '%q %q' "$so" "$so") | odbcinst -i -d -r"
    # shellcheck disable=SC2059
    printf "$entry" "$so" "$so" | "${AS_ROOT[@]}" odbcinst -i -d -r
  fi
}

# The packages of the tests that set up a service of the system, which the tests do not need (they start
# private servers of their own): installed here, they leave none running, now or after a reboot. The
# PostgreSQL server's packages make no main cluster (postgresql-common reads create_main_cluster from
# createcluster.d as well); CUPS's scheduler, which cups-daemon would start and enable, is masked while it
# is installed and left disabled. The folders that held the setting go with it when made for it.
NO_MAIN_CLUSTER=/etc/postgresql-common/createcluster.d/fitmarkel-tests.conf
CUPS_UNITS=(cups.service cups.socket cups.path)
held_services=()
made_folders=()
hold_services() { # packages to be installed
  local p folder
  for p in "$@"; do
    case "$p" in
    postgresql)
      folder="$(dirname -- "$NO_MAIN_CLUSTER")"
      [ -d "$folder" ] || made_folders=("$folder" "${made_folders[@]}")
      [ -d "$(dirname -- "$folder")" ] || made_folders+=("$(dirname -- "$folder")")
      "${AS_ROOT[@]}" mkdir -p -- "$folder"
      echo "create_main_cluster = false" | "${AS_ROOT[@]}" tee -- "$NO_MAIN_CLUSTER" >/dev/null
      held_services+=(cluster)
      ;;
    cups-daemon)
      if [ -d /run/systemd/system ]; then
        "${AS_ROOT[@]}" systemctl mask --quiet -- "${CUPS_UNITS[@]}"
        held_services+=(cups)
        # The package's own scripts then fail to enable them, and say so.
        echo "CUPS's scheduler is kept switched off while it is installed: the lines saying that its units are" \
          "masked (\"Failed to preset unit\", \"deb-systemd-helper: error\") are expected."
      fi
      ;;
    esac
  done
}
release_services() {
  local held folder units
  for held in "${held_services[@]}"; do
    case "$held" in
    cluster)
      "${AS_ROOT[@]}" rm -f -- "$NO_MAIN_CLUSTER"
      for folder in "${made_folders[@]}"; do
        "${AS_ROOT[@]}" rmdir --ignore-fail-on-non-empty -- "$folder"
      done
      ;;
    cups)
      "${AS_ROOT[@]}" systemctl unmask --quiet -- "${CUPS_UNITS[@]}"
      # Only the units there are: an install cut short may have left none.
      mapfile -t units < <(systemctl list-unit-files --no-legend -- "${CUPS_UNITS[@]}" | cut -d ' ' -f 1)
      [ ${#units[@]} -eq 0 ] || "${AS_ROOT[@]}" systemctl disable --quiet -- "${units[@]}"
      ;;
    esac
  done
  held_services=()
  made_folders=()
}

# Sets AS_ROOT to what runs a command as root: nothing for root, sudo where it works (asking for the
# password on a terminal). Otherwise stops at once with the problem and the command to run as root.
become_root() { # problem command
  if [ "$(id -u)" -eq 0 ]; then
    AS_ROOT=()
  elif command -v sudo >/dev/null 2>&1 && { sudo -n true 2>/dev/null || { [ -t 0 ] && sudo -v; }; }; then
    AS_ROOT=(sudo)
  else
    printf '%s: %s\nThis needs root, and there is no working sudo. Run this as root, then start again:\n    %s\n' \
      "$(basename "$0")" "$1" "$2" >&2
    exit 1
  fi
}

build() { # extra cmake arguments
  cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  cmake --build "$BUILD_DIR" -j "$(nproc)"
}

# Builds only the target given and what it needs, in the same tree as build. The build's output is shown
# only when it fails; meanwhile one line says how far it has got. Interrupted (Ctrl+C), it ends quietly as
# interrupted: its log removed, its line cleared; the build that was cut short did not fail.
build_target() { # target
  local log
  log="$(mktemp)"
  # Run once the build's processes, which the interrupt reached too, have ended.
  # shellcheck disable=SC2064 # the log's name is put in now
  trap "rm -f -- $(printf %q "$log"); [ ! -t 2 ] || printf '\\r\\033[K' >&2; trap - INT; kill -INT \$\$" INT
  if ! { cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
    cmake --build "$BUILD_DIR" -j "$(nproc)" --target "$1"; } 2>&1 | show_progress "Building $1" "$log"; then
    trap - INT
    cat "$log" >&2
    rm -f "$log"
    printf '%s: the build failed (its output is above).\n' "$(basename -- "$0")" >&2
    exit 1
  fi
  trap - INT
  rm -f "$log"
}

# Keeps the build's output read on standard input in the log, and shows on standard error how far the
# build has got (the share of its steps done, as the build tool counts them) and for how long it has run:
# on a terminal in one line kept up to date, otherwise in a line every 10 s, so that a log stays short.
show_progress() { # what log
  local what="$1" log="$2" line="" part status reached="" shown="" text
  local start=$SECONDS last=$SECONDS terminal=""
  [ -t 2 ] && terminal=1
  [ -n "$terminal" ] || printf '%s ...\n' "$what" >&2
  while :; do
    status=0
    IFS= read -r -t 1 part || status=$?
    line+="$part"
    if [ "$status" -eq 0 ] || { [ "$status" -le 128 ] && [ -n "$line" ]; }; then
      printf '%s\n' "$line" >>"$log"
      # Makefiles count in per cent ("[ 45%] ..."), Ninja in steps ("[12/200] ...").
      if [[ "$line" =~ ^\[\ *([0-9]+%)\] || "$line" =~ ^\[([0-9]+/[0-9]+)\] ]]; then
        reached="${BASH_REMATCH[1]}"
      fi
      line=""
    fi
    [ "$status" -le 128 ] && [ "$status" -ne 0 ] && break
    text="$what ... ${reached:-configuring}, $(duration $((SECONDS - start)))"
    if [ -n "$terminal" ]; then
      [ "$text" = "$shown" ] || printf '\r%s\033[K' "$text" >&2
      shown="$text"
    elif [ $((SECONDS - last)) -ge 10 ]; then
      printf '%s\n' "$text" >&2
      last=$SECONDS
    fi
  done
  [ -z "$terminal" ] || printf '\r\033[K' >&2
}

duration() { # seconds
  if [ "$1" -lt 60 ]; then echo "$1 s"; else echo "$(($1 / 60)) min $(($1 % 60)) s"; fi
}
