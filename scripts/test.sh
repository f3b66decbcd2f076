#!/usr/bin/env bash
# Installs what is needed, builds twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer), and runs every test of both builds against a real
# X display and a real sound server. The framework's music and sound tests, which run
# threads of their own, run once more under ThreadSanitizer in a third tree that builds
# only the framework's tests. Then runs the fuzz targets for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/setup.sh
scripts/build.sh build
scripts/build.sh build-asan -DSTRUMVALE_SANITIZE=ON -DSTRUMVALE_BENCH=OFF
cmake -S . -B build-tsan -G Ninja -DSTRUMVALE_THREAD_SANITIZE=ON -DSTRUMVALE_BENCH=OFF \
  > build-tsan.configure.log 2>&1 || { cat build-tsan.configure.log; exit 1; }
cmake --build build-tsan --target kwf_tests

source scripts/test-services.sh
trap stop_test_services EXIT
start_test_services

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS=suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The services above are up, so a test that needs one and finds none is a failure.
export STRUMVALE_TEST_SERVICES=1

# Each test runs once: a test that passes only on a second try is a fault to fix.
status=0
ctest --test-dir build --output-on-failure -j2 || status=1
ctest --test-dir build-asan --output-on-failure -j2 || status=1
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/sanitizer/tsan.supp" \
  ctest --test-dir build-tsan -R '^(Music|Sound)' --output-on-failure -j2 || status=1
if [ -x scripts/fuzz.sh ]; then
  scripts/fuzz.sh || status=1
fi
exit $status
