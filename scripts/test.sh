#!/usr/bin/env bash
# Installs what is needed, builds twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer), and runs every test of both builds against a real
# X display and a real sound server (the longest real-time roads through the game in the
# plain build only). The framework's music and sound tests, which run threads of their
# own, run once more under ThreadSanitizer in a third tree that builds only those tests.
# Then runs the fuzz targets for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# Each step's wall time, printed at the end: where a run's time goes.
times=()
step_started=$SECONDS
step_done() {
  times+=("$1 $((SECONDS - step_started)) s")
  step_started=$SECONDS
}
trap 'printf "== time: %s\n" "${times[@]}"' EXIT

scripts/setup.sh
step_done setup

# The sanitizer's tracking of dynamically allocated thread-local blocks guesses a block's
# bounds from a header this C library does not write: a block that lies 16 bytes past a
# page boundary sends the leak checker to a wild address, and it dies ("Tracer caught
# signal 11") in a random test. Without the tracking those blocks are still roots, since
# the leak checker counts everything the dynamic linker allocates as reachable.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0
export LSAN_OPTIONS=suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

scripts/build.sh build
step_done "plain build"
# At -O1, as sanitizers are usually run: it builds in less time than -O2 and still runs
# the real-time tests in time.
scripts/build.sh build-asan -DSTRUMVALE_SANITIZE=ON -DSTRUMVALE_BENCH=OFF \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG"
step_done "sanitizer build"
cmake -S . -B build-tsan -G Ninja -DSTRUMVALE_THREAD_SANITIZE=ON -DSTRUMVALE_BENCH=OFF \
  > build-tsan.configure.log 2>&1 || { cat build-tsan.configure.log; exit 1; }
cmake --build build-tsan --target kwf_thread_tests
step_done "thread sanitizer build"

source scripts/test-services.sh
trap 'stop_test_services; printf "== time: %s\n" "${times[@]}"' EXIT
start_test_services

# The services above are up, so a test that needs one and finds none is a failure.
export STRUMVALE_TEST_SERVICES=1

# Each test runs once: a test that passes only on a second try is a fault to fix.
status=0
ctest --test-dir build --output-on-failure -j2 || status=1
step_done "plain tests"
# Libraries stay loaded in these runs, so the leak report can name them (see
# tests/sanitizer/keep_libraries.cpp); the preload comes before the sanitizer's runtime.
# The front end's whole roads through the real game and the bot's whole demo song (a
# minute or more of real-time play each) run in the plain build only; every screen they
# cross is also tested here tick by tick, and the shorter whole games run here too. So
# does the test that kills the game with SIGKILL: a killed program is never checked.
LD_PRELOAD=$root/build-asan/libkeep_libraries.so \
  ASAN_OPTIONS=$ASAN_OPTIONS:verify_asan_link_order=0 \
  ctest --test-dir build-asan --output-on-failure -j2 \
  -E '^(FrontEndTest[.]|GameSavesTest[.]KilledAtAnyMoment|DirectPlayTest[.]BotPlaysADemoSong)' || status=1
step_done "sanitizer tests"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/sanitizer/tsan.supp" \
  ctest --test-dir build-tsan -R '^(Music|Sound)' --output-on-failure -j2 || status=1
step_done "thread sanitizer tests"
scripts/fuzz.sh 10 || status=1
step_done fuzzing
exit $status
