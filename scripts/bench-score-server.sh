#!/usr/bin/env bash
# Builds and runs the score server's load program: top-ten queries and uploads a second
# with p50 and p99 latency, SQLite and a throw-away PostgreSQL cluster, beside bare
# cpp-httplib and Boost.Beast floors. Arguments go to the program (e.g. --seconds 5
# --clients 8; --held for slow and idle clients holding connections meanwhile).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
[ -f build/build.ninja ] || scripts/build.sh build
cmake --build build --target score_server_bench strumvale-score-server
source scripts/test-services.sh
trap stop_test_services EXIT
start_test_postgresql
./build/score_server_bench --postgresql "$STRUMVALE_TEST_POSTGRESQL" "$@"
