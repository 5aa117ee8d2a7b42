#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing, and configures
# the build folder. Sourced by the other scripts.
set -euo pipefail

BOARDSIM_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BOARDSIM_PACKAGES=(cmake ninja-build g++ libgtest-dev libbenchmark-dev nlohmann-json3-dev libtomlplusplus-dev libcli11-dev liblzma-dev libmimalloc-dev pkg-config
                   clang lld libclang-rt-dev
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
