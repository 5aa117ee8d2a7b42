#!/usr/bin/env bash
# Builds and runs the whole test suite: once as built, once under AddressSanitizer and
# UndefinedBehaviorSanitizer (host code only: the real UEFI images are built and checked in the
# first run). After the unit and scenario tests, the "qemu" label runs our images inside real
# UEFI firmware under QEMU, one QEMU at a time; then every fuzz target runs briefly
# (BOARDSIM_FUZZ_SECONDS each, default 15). Exit status 1 when a test failed.
#
#   scripts/test.sh [--build DIR] [--quick]
#   --build DIR   the build folder (default: build/); the sanitizer build goes to DIR-sanitize
#   --quick       skip the fuzz and sanitizer runs
set -euo pipefail
source "$(dirname "$0")/setup.sh"
build="$BOARDSIM_ROOT/build"
quick=""
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) print_help "$0"; exit 0 ;;
    --quick) quick=1; shift ;;
    --build) [ $# -ge 2 ] || usage_error "$0" "--build needs a folder"; build="$2"; shift 2 ;;
    --build=*) build="${1#--build=}"; shift ;;
    *) usage_error "$0" "unknown argument '$1'" ;;
  esac
done
install_missing_packages

configure_and_build "$build" -DFIRMWARE_IMAGES=ON -DBOARDSIM_WARNINGS_AS_ERRORS=ON
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -LE qemu
ctest --test-dir "$build" --output-on-failure -L qemu

if [ -z "$quick" ]; then
  "$BOARDSIM_ROOT/scripts/fuzz.sh" "${BOARDSIM_FUZZ_SECONDS:-15}"
  configure_and_build "$build-sanitize" -DBOARDSIM_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DBOARDSIM_WARNINGS_AS_ERRORS=ON \
    -DFIRMWARE_IMAGES=OFF
  ctest --test-dir "$build-sanitize" --output-on-failure -j "$(nproc)"
fi
