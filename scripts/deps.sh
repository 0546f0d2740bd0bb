#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
# Sourced by the run and test scripts; safe to run again.
set -euo pipefail

ZUDIDO_PACKAGES=(
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev fonts-dejavu-core
  xvfb xauth xdotool x11-utils imagemagick libx11-dev
  x11vnc
  clang libclang-rt-14-dev
)

zudido_missing_packages() {
  local pkg
  for pkg in "${ZUDIDO_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      echo "$pkg"
    fi
  done
}

zudido_install_deps() {
  local missing
  missing=$(zudido_missing_packages)
  if [ -z "$missing" ]; then
    return 0
  fi
  local sudo=()
  if [ "$(id -u)" != 0 ]; then
    sudo=(sudo)
  fi
  echo "Installing:" $missing
  "${sudo[@]}" apt-get update
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends $missing
}
