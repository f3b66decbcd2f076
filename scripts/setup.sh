#!/usr/bin/env bash
# Installs everything Strumvale needs to build, run and test, from Debian's packages.
# Safe to run again: it only calls apt-get when a package is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  liballegro5-dev liballegro-audio5-dev liballegro-acodec5-dev liballegro-image5-dev
  liballegro-ttf5-dev liballegro-dialog5-dev libcurl4-openssl-dev libvorbis-dev libx11-dev
  libsoundtouch-dev
  fonts-comfortaa
  # the score server
  libboost-dev libsqlite3-dev libpq-dev
  # its load program's floor
  libcpp-httplib-dev
  # tests and benchmarks
  googletest libgtest-dev libbenchmark-dev clang libclang-rt-14-dev
  xvfb xauth xdotool pulseaudio sox python3 fretsonfire-songs-sectoid tesseract-ocr postgresql
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
