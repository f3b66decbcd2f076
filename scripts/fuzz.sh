#!/usr/bin/env bash
# Builds the libFuzzer targets (MIDI reader, chart loader, the framework's collision and
# vector loaders, configuration tables, font settings, animation files, music settings,
# tilesets and tile maps, the score client's reply parser and the score server's request
# handling) with clang in their own tree and runs each for a bounded time: over a corpus
# of the test fixtures and the packaged real charts, the configuration one over a song
# file and a cache, the score ones over a few typical replies and requests. The music
# target plays through a sound server: the test services are started unless one is named
# already.
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET] (default 30).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-fuzz
seconds=${1:-30}
songs=${STRUMVALE_REAL_SONGS:-/usr/share/games/fretsonfire/data/songs}

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSTRUMVALE_FUZZ=ON -DSTRUMVALE_TESTS=ON -DSTRUMVALE_BENCH=OFF \
  "-DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link,address" \
  "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address" > "$dir.configure.log" 2>&1 \
  || { cat "$dir.configure.log"; exit 1; }
targets=(midi_fuzz chart_fuzz collision_fuzz vector_fuzz config_fuzz font_ini_fuzz animation_fuzz
         music_settings_fuzz tileset_fuzz tilemap_fuzz reply_fuzz request_fuzz)
cmake --build "$dir" --target "${targets[@]}" fuzz_seeds media_fuzz_seeds

if [ -z "${PULSE_SERVER:-}" ]; then
  source scripts/test-services.sh
  trap stop_test_services EXIT
  start_test_services
fi

# Leaks inside system libraries are known and listed; ours still stop a run.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0}
# Dynamic thread-local blocks are not tracked: see scripts/test.sh.
export ASAN_OPTIONS=${ASAN_OPTIONS:-intercept_tls_get_addr=0}

seeds=$dir/corpus-seeds
rm -rf "$seeds"
mkdir -p "$seeds"
ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0 "$dir/fuzz_seeds" "$seeds"
media_seeds=$dir/corpus-media-seeds
rm -rf "$media_seeds"
ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0 "$dir/media_fuzz_seeds" "$media_seeds"
n=0
if [ -d "$songs" ]; then
  while IFS= read -r -d '' chart; do
    cp "$chart" "$seeds/real-$n.mid"
    n=$((n + 1))
  done < <(find "$songs" -name notes.mid -print0)
fi

# Score replies and request targets, as the server writes and the client sends them.
reply_seeds=$dir/corpus-seeds-reply
request_seeds=$dir/corpus-seeds-request
rm -rf "$reply_seeds" "$request_seeds"
mkdir -p "$reply_seeds" "$request_seeds"
printf 'ack' > "$reply_seeds/ack"
printf 'Error: too many requests' > "$reply_seeds/error"
printf 'leaderboard\r\n\r\n name: ann\r\n score: 1200\r\n extra: fc\r\n\r\n name: bo\r\n score: 900\r\n\r\n' \
  > "$reply_seeds/rows"
board='game=strumvale&version=0.1&mode=13&option=ABCDEF42'
printf '%s' "/kwnet2/leaderboards/insert.php?$board&name=Ann%20Lee&score=1200&extra=fc" > "$request_seeds/insert"
printf '%s' "/kwnet2/leaderboards/query.php?$board&ascend=true&limit=10" > "$request_seeds/query"

# Configuration files as the game writes and players edit them: a song's, the cache's.
config_seeds=$dir/corpus-seeds-config
rm -rf "$config_seeds"
mkdir -p "$config_seeds"
printf '\xef\xbb\xbf[song]\r\nartist = A\r\nname = B\r\n# c\r\ndelay = 0' > "$config_seeds/song"
printf 'g=1\n[/songs/a/song.ini]\nArtist=A\nchecksum=97\nid=a__b__97\n[a__b__97]\nPath=/songs/a/song.ini\n[]\nk\n' \
  > "$config_seeds/cache"

status=0
for target in "${targets[@]}"; do
  case $target in
    font_ini_fuzz) target_seeds=$media_seeds/font ;;
    animation_fuzz) target_seeds=$media_seeds/animation ;;
    music_settings_fuzz) target_seeds=$media_seeds/music ;;
    tileset_fuzz) target_seeds=$media_seeds/tileset ;;
    tilemap_fuzz) target_seeds=$media_seeds/tilemap ;;
    reply_fuzz) target_seeds=$reply_seeds ;;
    request_fuzz) target_seeds=$request_seeds ;;
    config_fuzz) target_seeds=$config_seeds ;;
    *) target_seeds=$seeds ;;
  esac
  found=$dir/corpus-$target
  mkdir -p "$found"
  # Inputs that once found a fault are replayed at every run.
  past=()
  [ -d "tests/fuzz/found/$target" ] && past=("tests/fuzz/found/$target")
  echo "== $target: $seconds s over $(ls "$target_seeds" | wc -l) seeds"
  # Standard output is closed: the loaders' status lines would only slow the runs down.
  "$dir/$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$dir/$target-" "$found" "$target_seeds" "${past[@]}" \
    2>"$dir/$target.log" \
    || { status=1; tail -60 "$dir/$target.log"; }
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)' "$dir/$target.log" || true
done
exit $status
