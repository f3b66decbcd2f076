#!/usr/bin/env bash
# Installs what is needed, builds the game and starts it. Arguments go to the game
# (the first one names your song library folder).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
if [ -z "${DISPLAY:-}" ]; then
  # No desktop: give the game a virtual screen so the command still works.
  exec xvfb-run -a -s "-screen 0 1280x720x24" ./build/strumvale "$@"
fi
exec ./build/strumvale "$@"
