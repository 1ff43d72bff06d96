#!/usr/bin/env bash
# Regenerates the impulse-response fixtures of the plug-in tests (tests/plugin/fixtures)
# with sox, a tool that is not ours, so that the tests read files as other programs write
# them. Each "room" is 0.1 s of fading, low-passed noise that starts at once (so that
# trimming finds the same first sample in every format); within one rate and channel
# count every format holds the same sound (made once in 32-bit float, then converted
# without dither), so the tests can compare the formats with each other. The click is a
# single full-scale sample between 10 ms of silence on either side. The AIFF-C file holds
# 32-bit float samples, the kind of AIFF that common tools write for float sound.
#
# Usage: tools/generate/make-ir-fixtures.sh   (needs sox; tools/install-deps.sh installs it)
set -euo pipefail

out="$(cd "$(dirname "$0")/../.." && pwd)/tests/plugin/fixtures"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# -R: repeatable (fixed seeds and time stamps), so the files come out the same every time.
room() {  # rate channels -> $work/base-<rate>-<channels>.wav
    # One kind of noise per channel (white, then pink), so a stereo room's sides differ.
    local noises=(whitenoise pinknoise)
    sox -R -n -r "$1" -c "$2" -e floating-point -b 32 "$work/base-$1-$2.wav" \
        synth 0.1 "${noises[@]:0:$2}" lowpass 6000 fade h 0 0.1 0.095 gain -6
}
convert() {  # source target sox-output-options...
    local source="$1" target="$2"
    shift 2
    sox -R -D "$source" "$@" "$out/$target"
}

room 44100 2
base="$work/base-44100-2.wav"
convert "$base" room-44k1-stereo-16.wav -b 16
convert "$base" room-44k1-stereo-24.wav -b 24
convert "$base" room-44k1-stereo-float.wav -e floating-point -b 32
convert "$base" room-44k1-stereo.aiff -b 24
convert "$base" room-44k1-stereo-float.aifc -e floating-point -b 32  # AIFF-C, as float AIFF is written
convert "$base" room-44k1-stereo.flac -b 16

room 96000 1
base="$work/base-96000-1.wav"
convert "$base" room-96k-mono-16.wav -b 16
convert "$base" room-96k-mono-24.wav -b 24
convert "$base" room-96k-mono-float.wav -e floating-point -b 32
convert "$base" room-96k-mono.aiff -b 16
convert "$base" room-96k-mono.flac -b 24

room 44100 1
convert "$work/base-44100-1.wav" room-44k1-mono-24.wav -b 24
room 96000 2
convert "$work/base-96000-2.wav" room-96k-stereo.flac -b 24

# One sample of 32767 as raw 16-bit little-endian, padded with silence.
printf '\377\177' | sox -R -t raw -r 48000 -e signed -b 16 -c 1 -L - -b 16 "$out/click-48k-mono.wav" pad 0.01 0.01

ls -l "$out"
