#!/usr/bin/env bash
# Builds the emulator and the drivers' images (host and shipped) into build/, then runs a whole
# emulated boot of a board (the built-in default board when none is given) and prints the
# report. Installs the Debian packages it needs first, only those missing (as root, or with
# sudo). build/ is configured as scripts/test.sh configures it, so either builds on what the
# other built. The build's progress goes to standard error, the report to standard output.
# Extra arguments go to `boardsim boot` (see `boardsim boot --help` once built); the exit status
# is boardsim's.
#
#   scripts/boot.sh [--build DIR] [BOARD.toml] [boardsim boot options...]
#   --build DIR   the build folder (default: build/ in the checkout)
set -euo pipefail
source "$(dirname "$0")/setup.sh"
build="$BOARDSIM_ROOT/build"
case "${1:-}" in
  -h|--help) print_help "$0"; exit 0 ;;
  --build) [ $# -ge 2 ] || usage_error "$0" "--build needs a folder"; build="$2"; shift 2 ;;
  --build=*) build="${1#--build=}"; shift ;;
esac
install_missing_packages
configure "$build" "${BOARDSIM_BUILD_OPTIONS[@]}"
build "$build" boardsim firmware_images
exec "$build/tools/boardsim/boardsim" boot "$@"
