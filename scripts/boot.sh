#!/usr/bin/env bash
# Builds everything and runs a whole emulated boot of a board (the built-in default board
# when none is given), printing the report. Extra arguments go to `boardsim boot`.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
install_missing_packages
configure_and_build "$BOARDSIM_ROOT/build" >/dev/null
exec "$BOARDSIM_ROOT/build/tools/boardsim/boardsim" boot "$@"
