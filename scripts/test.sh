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

# A short fuzzing run of the form stream reader (libFuzzer, ASan, UBSan, leak
# checks), seeded with the window's converted description. A finding fails
# the script; the input that caused it is kept in build-fuzz/.
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZUDIDO_FUZZ=ON -DZUDIDO_TESTS=OFF -DZUDIDO_BENCH=OFF
cmake --build build-fuzz -j"$jobs" --target streaming_reader_fuzz
fuzz_dir=$(mktemp -d)
trap 'rm -rf "$fuzz_dir"' EXIT
mkdir -p "$fuzz_dir/corpus"
build/bin/lfmconv app/Fvncserver.lfm "$fuzz_dir/form_lfm.cpp" "$fuzz_dir/corpus/form.bin"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  build-fuzz/bin/streaming_reader_fuzz -max_total_time=60 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix=build-fuzz/ "$fuzz_dir/corpus"

# The whole suite last, so that its summary closes the output.
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300
