#!/usr/bin/env bash
# Measures how well the notes stay on the music on the real game: for each demo song
# given, runs the built game under a private X display and sound server, lets the bot
# play the whole song with a click at every hit, records what the sound server plays,
# and prints the gaps in the music and the board's offset against it (at the start,
# middle and end of the song) with strumvale-av-sync.
#   usage: tools/av_sync/measure.sh [--loaded] [--build DIR] [--keep DIR] SONG_FOLDER...
# --loaded keeps both processor cores busy with two spinning processes meanwhile;
# --keep leaves the recordings and the game's output in DIR.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build
loaded=0
keep=""
songs=()
while [ $# -gt 0 ]; do
  case $1 in
    --loaded) loaded=1 ;;
    --build) build=$(cd "$2" && pwd); shift ;;
    --keep) keep=$2; shift ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) [ -d "$1" ] || { echo "no song folder at $1" >&2; exit 2; }; songs+=("$(cd "$1" && pwd)") ;;
  esac
  shift
done
[ ${#songs[@]} -gt 0 ] || { sed -n 's/^#   //p' "$0" >&2; exit 2; }
for program in strumvale strumvale-av-sync; do
  [ -x "$build/$program" ] || { echo "build $program first ($build)" >&2; exit 1; }
done

source "$root/scripts/test-services.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/strumvale-av-sync.XXXXXX")
busy_pids=()
cleanup() {
  for pid in "${busy_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  stop_test_services
  [ -n "$keep" ] && { mkdir -p "$keep"; cp -r "$work"/. "$keep"/; }
  rm -rf "$work"
}
trap cleanup EXIT
start_test_services > "$work/services.log" 2>&1 || { cat "$work/services.log"; exit 1; }

# A player's settings with no A/V delay: the click then marks the very tick a note is due.
export HOME=$work/home
mkdir -p "$HOME/.config/kwf/Strumvale"
printf '[Strumvale]\nav_delay = 0\n' > "$HOME/.config/kwf/Strumvale/settings.ini"

if [ "$loaded" = 1 ]; then
  for _ in 1 2; do
    bash -c 'while :; do :; done' &
    busy_pids+=($!)
  done
fi

n=0
for song in "${songs[@]}"; do
  n=$((n + 1))
  recording=$work/recording-$n.wav
  output=$work/game-$n.txt
  parec -d null.monitor --file-format=wav "$recording" &
  recorder=$!
  sleep 0.5
  "$build/strumvale" --play "$song" --autoplay --hit-clicks > "$output" 2>&1 &
  game=$!
  # The results are printed when the song ends; the game then waits on its results screen.
  waited=0
  until grep -q '[0-9]' "$output" 2>/dev/null || ! kill -0 "$game" 2>/dev/null; do
    sleep 1
    waited=$((waited + 1))
    [ $waited -lt 900 ] || break
  done
  sleep 1
  kill "$game" 2>/dev/null || true
  wait "$game" 2>/dev/null || true
  kill -INT "$recorder" 2>/dev/null || true
  wait "$recorder" 2>/dev/null || true
  echo "== $(basename "$song")$([ "$loaded" = 1 ] && echo ', both cores busy')"
  "$build/strumvale-av-sync" "$recording" "$song" || cat "$output"
done
