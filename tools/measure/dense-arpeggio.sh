#!/usr/bin/env bash
# Prints a note list for dulvane-render's --notes: fast arpeggios up and down the whole
# compass of the built-in instrument (MIDI 31 to 88), one note every STEP seconds for
# SECONDS seconds, each held for HOLD seconds. With the sustain pedal down for the whole
# passage every voice of the engine is busy most of the time: the dense load we measure.
#
#   tools/measure/dense-arpeggio.sh [SECONDS=20] [STEP=0.04] [HOLD=0.3]
#
# Example (the benchmark passage):
#   build/bin/dulvane-render --notes "$(tools/measure/dense-arpeggio.sh 20)" \
#       --sustain-pedal 0:20 --tail 0 --out dense.wav
set -euo pipefail

seconds=${1:-20}
step=${2:-0.04}
hold=${3:-0.3}

awk -v seconds="$seconds" -v step="$step" -v hold="$hold" 'BEGIN {
    if (!(seconds > 0) || !(step > 0) || !(hold > 0)) {
        print "dense-arpeggio: SECONDS, STEP and HOLD must be above 0" > "/dev/stderr"
        exit 2
    }
    low = 31; high = 88; span = high - low
    out = ""
    for (i = 0; ; i++) {
        start = i * step
        if (start + hold > seconds + 1e-9) break
        phase = i % (2 * span)                 # up the compass, then down again
        key = phase < span ? low + phase : high - (phase - span)
        out = out (i ? "," : "") sprintf("%d:%.3f:%.3f", key, start, hold)
    }
    print out
}'
