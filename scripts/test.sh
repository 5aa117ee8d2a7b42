#!/usr/bin/env bash
# Builds and runs the whole test suite: once as built, once under AddressSanitizer and
# UndefinedBehaviorSanitizer (host code only: the real UEFI images are built and checked in the
# first run), then a short run of every fuzz target (BOARDSIM_FUZZ_SECONDS each, default 15).
# --quick skips the sanitizer and fuzz runs.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
install_missing_packages

configure_and_build "$BOARDSIM_ROOT/build" -DFIRMWARE_IMAGES=ON
ctest --test-dir "$BOARDSIM_ROOT/build" --output-on-failure -j "$(nproc)"

if [ "${1:-}" != "--quick" ]; then
  configure_and_build "$BOARDSIM_ROOT/build-sanitize" -DBOARDSIM_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
    -DFIRMWARE_IMAGES=OFF
  ctest --test-dir "$BOARDSIM_ROOT/build-sanitize" --output-on-failure -j "$(nproc)"
  "$BOARDSIM_ROOT/scripts/fuzz.sh" "${BOARDSIM_FUZZ_SECONDS:-15}"
fi
