#!/usr/bin/env bash
# Builds the tool and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
zudido_install_deps

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUDIDO_TESTS=OFF -DZUDIDO_BENCH=OFF
# The tool and, in vnc/ beside it, the stand-in for its VNC server.
cmake --build build -j"$(nproc)" --target zudido vncstandin
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: run it under Xvfb with  xvfb-run -a build/bin/zudido" >&2
  exit 1
fi
exec build/bin/zudido
