#!/usr/bin/env bash
# The whole instrument's CPU against a sample-playback synthesizer on the same MIDI files:
# dulvane-render at its default settings (both reverbs, the cathedral nave) and fluidsynth
# with Debian's General MIDI soundfont (its own reverb and chorus on), both writing a
# 48 kHz WAV file, each measured as a whole process (user + system CPU seconds, from
# /usr/bin/time). Prints one line per file and the median ratio.
#
#   bench/compare-sample-playback.sh [FILE.mid ...]     (default: five built-in pieces)
#
# Installs fluidsynth and fluid-soundfont-gm with apt when they are missing. Build the
# render tool first (./run.sh or cmake --build build --target dulvane-render); RENDER
# names another one.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh fluidsynth fluid-soundfont-gm time
render=${RENDER:-build/bin/dulvane-render}
soundfont=/usr/share/sounds/sf2/FluidR3_GM.sf2
if [[ ! -x $render ]]; then
  echo "compare-sample-playback: no render tool at $render" >&2
  exit 1
fi

files=("$@")
if ((${#files[@]} == 0)); then
  files=(resources/invent1.mid resources/invent4.mid resources/invent8.mid resources/invent13.mid resources/kqz790.mid)
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# CPU seconds (user + system) of one command, its output thrown away.
cpu_seconds() {
  /usr/bin/time -f '%U %S' -o "$work/time" "$@" >/dev/null 2>&1
  awk '{ printf "%.3f", $1 + $2 }' "$work/time"
}

ratios=()
printf '%-28s %10s %10s %7s\n' file dulvane fluidsynth ratio
for midi in "${files[@]}"; do
  ours=$(cpu_seconds "$render" --midi "$midi" --out "$work/ours.wav")
  theirs=$(cpu_seconds fluidsynth -ni -q -R 1 -C 1 -r 48000 -F "$work/theirs.wav" "$soundfont" "$midi")
  ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  ratios+=("$ratio")
  printf '%-28s %10s %10s %7s\n' "$(basename "$midi")" "$ours" "$theirs" "$ratio"
done
median=$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }')
echo "median CPU ratio (dulvane / fluidsynth): $median"
