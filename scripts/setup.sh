#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing (as root, or with
# sudo). Run on its own it does just that; the other scripts source it for its functions.
#
#   scripts/setup.sh            # install what is missing
#   scripts/setup.sh --help     # this text
set -euo pipefail

BOARDSIM_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BOARDSIM_PACKAGES=(cmake ninja-build g++ libgtest-dev libbenchmark-dev nlohmann-json3-dev libtomlplusplus-dev libcli11-dev libunicorn-dev liblzma-dev libmimalloc-dev pkg-config
                   clang lld libclang-rt-dev llvm gdb-multiarch
                   qemu-system-x86 qemu-system-arm ovmf qemu-efi-aarch64 openipmi mtools python3 uefitool-cli gcovr)

install_missing_packages() {
  local missing=()
  for package in "${BOARDSIM_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
}

# configure_and_build BUILD_DIR [cmake options...]
configure_and_build() {
  local dir="$1"
  shift
  cmake -S "$BOARDSIM_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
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
