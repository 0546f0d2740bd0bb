#!/usr/bin/env bash
# Builds everything with warnings as errors and runs the whole test suite,
# the end-to-end test under Xvfb and a short fuzzing run included; then the
# whole suite once more in build-sanitize/, under AddressSanitizer, its leak
# checker and UndefinedBehaviorSanitizer, where any report fails the run.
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

# The whole suite under the sanitizers. Every program of that build carries
# its run-time options (tests/sanitizers): a report halts the program and
# lands in build-sanitize/sanitizer-reports/, also one from a program whose
# exit no test looks at; so the folder must stay empty as well.
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUDIDO_WERROR=ON \
  -DZUDIDO_SANITIZE=ON -DZUDIDO_BENCH=OFF
cmake --build build-sanitize -j"$jobs"
reports=build-sanitize/sanitizer-reports
rm -f "$reports"/*
sanitized=0
ctest --test-dir build-sanitize --output-on-failure -j"$jobs" --timeout 300 || sanitized=1
found=$(grep -l -E 'ERROR: |runtime error:' "$reports"/* 2>/dev/null || true)
for report in $found; do
  echo "=== sanitizer report $report"
  cat "$report"
done
[ -z "$found" ] || sanitized=1
# Anything else there is a runtime's warning (a thread it could not stop
# for the leak check, say): shown, not a failure.
for note in "$reports"/*; do
  if [ -s "$note" ] && [[ " $found " != *" $note "* ]]; then
    echo "=== sanitizer note $note"
    cat "$note"
  fi
done
if [ "$sanitized" != 0 ]; then
  echo "The sanitized run failed: see the failed tests and the reports above."
fi

# The whole suite last, so that its summary closes the output.
status=0
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300 || status=$?
[ "$sanitized" = 0 ] || exit 1
exit "$status"
