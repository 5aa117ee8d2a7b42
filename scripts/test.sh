#!/usr/bin/env bash
# Builds and runs the whole test suite: once as built, once under AddressSanitizer and
# UndefinedBehaviorSanitizer (host code only: the real UEFI images are built and checked in the
# first run). After the unit and scenario tests, the "qemu" label runs our images inside real
# UEFI firmware under QEMU, one QEMU at a time; then every fuzz target runs briefly
# (BOARDSIM_FUZZ_SECONDS each, default 15). --quick skips the fuzz and sanitizer runs.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
install_missing_packages

configure_and_build "$BOARDSIM_ROOT/build" -DFIRMWARE_IMAGES=ON -DBOARDSIM_WARNINGS_AS_ERRORS=ON
ctest --test-dir "$BOARDSIM_ROOT/build" --output-on-failure -j "$(nproc)" -LE qemu
ctest --test-dir "$BOARDSIM_ROOT/build" --output-on-failure -L qemu

if [ "${1:-}" != "--quick" ]; then
  "$BOARDSIM_ROOT/scripts/fuzz.sh" "${BOARDSIM_FUZZ_SECONDS:-15}"
  configure_and_build "$BOARDSIM_ROOT/build-sanitize" -DBOARDSIM_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DBOARDSIM_WARNINGS_AS_ERRORS=ON \
    -DFIRMWARE_IMAGES=OFF
  ctest --test-dir "$BOARDSIM_ROOT/build-sanitize" --output-on-failure -j "$(nproc)"
fi
