#!/usr/bin/env bash
# Builds everything with warnings as errors and runs the whole test suite,
# the end-to-end test under Xvfb and a short fuzzing run included.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
zudido_install_deps

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUDIDO_WERROR=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300
