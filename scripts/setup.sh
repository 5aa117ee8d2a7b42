#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing (as root, or with
# sudo). Run on its own it does just that; the other scripts source it for its functions and
# install what is missing the same way before they build.
#
#   scripts/setup.sh            # install what is missing
#   scripts/setup.sh --help     # this text
set -euo pipefail

BOARDSIM_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BOARDSIM_PACKAGES=(cmake ninja-build g++ libgtest-dev libbenchmark-dev nlohmann-json3-dev libtomlplusplus-dev libcli11-dev libunicorn-dev liblzma-dev libmimalloc-dev pkg-config
                   clang lld libclang-rt-dev llvm gdb-multiarch
                   qemu-system-x86 qemu-system-arm ovmf qemu-efi-aarch64 openipmi mtools python3 uefitool-cli gcovr lcov)

# How scripts/boot.sh and scripts/test.sh configure build/: one configuration, so that either
# builds on what the other built. Warnings are errors, as in CI. Debug information is line tables
# and functions (-g1: enough for backtraces and stepping, not for local variables), which makes
# the build about a quarter cheaper than full -g.
# Host code and tests are compiled a batch of files at a time (BOARDSIM_UNITY_BUILD): a whole build
# takes about a third less; a one-file change recompiles its batch.
BOARDSIM_BUILD_OPTIONS=(-DFIRMWARE_IMAGES=ON -DBOARDSIM_WARNINGS_AS_ERRORS=ON -DBOARDSIM_UNITY_BUILD=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
                        "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")

install_missing_packages() {
  local missing=()
  for package in "${BOARDSIM_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}" >&2
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
}

# configure BUILD_DIR [cmake options...]: configures quietly; cmake's output shows only when it
# fails.
configure() {
  local dir="$1" output
  shift
  if ! output="$(cmake -S "$BOARDSIM_ROOT" -B "$dir" -G Ninja "$@" 2>&1)"; then
    echo "$output" >&2
    return 1
  fi
}

# build BUILD_DIR [targets...]: builds (everything when no target is named), with the build's
# progress on standard error: one status line on a terminal, a line per step elsewhere.
build() {
  local dir="$1" targets=()
  shift
  [ $# -eq 0 ] || targets=(--target "$@")
  cmake --build "$dir" -j "$(nproc)" "${targets[@]}" >&2
}

# configure_and_build BUILD_DIR [cmake options...]: both of the above, everything built.
configure_and_build() {
  configure "$@" && build "$1"
}

# build_fuzz_targets WORK OUT: the fuzz targets as fuzz/build.sh builds them for a farm, with its
# own choice of compiler and flags (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# whatever the caller's environment holds, warnings as errors; the build in WORK, the targets in OUT.
build_fuzz_targets() {
  env -u CC -u CXX -u CFLAGS -u CXXFLAGS -u LIB_FUZZING_ENGINE WORK="$1" OUT="$2" \
    "$BOARDSIM_ROOT/fuzz/build.sh" -DBOARDSIM_WARNINGS_AS_ERRORS=ON -DBOARDSIM_UNITY_BUILD=ON >&2
}

# print_help SCRIPT: the comment at the top of SCRIPT, as its --help.
print_help() {
  sed -n '2,/^[^#]/{/^#/{s/^# \{0,1\}//;p}}' "$1"
}

# usage_error SCRIPT MESSAGE: one line on standard error, then exit status 2.
usage_error() {
  echo "$(basename "$1"): $2 (see $(basename "$1") --help)" >&2
  exit 2
}

# Run on its own rather than sourced: install what is missing.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  case "${1:-}" in
    -h|--help) print_help "$0"; exit 0 ;;
    "") install_missing_packages ;;
    *) usage_error "$0" "unknown argument '$1'" ;;
  esac
fi
