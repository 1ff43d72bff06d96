#!/usr/bin/env bash
# Installs, with apt, whatever the build and the tests need and is not yet installed.
# Idempotent: when everything is present it returns at once without touching apt.
set -euo pipefail

packages=(
  cmake make g++ pkg-config ccache
  juce-modules-source
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
  libflac-dev libvorbis-dev libogg-dev zlib1g-dev
  libfftw3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # The period faces the editor embeds, and a plain sans-serif face for the texts the
  # framework draws itself (the Options menu, the audio settings, alert windows).
  fonts-texgyre fonts-ebgaramond fonts-dejavu-core
  xvfb scrot python3
  # tools/measure/measure-instrument.py analyses rendered notes with it.
  python3-numpy
  jackd2 jack-capture lv2-dev sordi lilv-utils jalv xdotool
  sox
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
