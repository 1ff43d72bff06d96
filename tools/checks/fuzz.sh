#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang (JUCE included, for the MIDI file, state and
# impulse-response harnesses) and runs each for the given number of seconds (default 60)
# on a working copy of its committed seed corpus, one after the other.
#   tools/checks/fuzz.sh [SECONDS] [HARNESS...]     e.g. tools/checks/fuzz.sh 600 fuzz_state
# Harnesses: fuzz_json fuzz_instrument fuzz_midi_song fuzz_state fuzz_impulse_response
# fuzz_tuning_file
# (all of them when none is named). Findings (crash-*, timeout-*, slow-unit-*) land in
# build-fuzz/findings-NAME/; the grown corpus stays in build-fuzz/corpus-NAME/. Undefined
# behaviour stops the run at its first report, which leaves the input behind as a crash-*.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
shift || true
tools/install-deps.sh clang libclang-rt-14-dev
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDULVANE_FUZZ=ON -DDULVANE_WITH_JUCE=ON -DDULVANE_TESTS=OFF -DDULVANE_BENCH=OFF >/dev/null
harnesses=("$@")
if ((${#harnesses[@]} == 0)); then
  harnesses=(fuzz_json fuzz_instrument fuzz_midi_song fuzz_state fuzz_impulse_response fuzz_tuning_file)
fi
# Only the harnesses: in this build the application and plug-ins lack the sanitizer runtime.
cmake --build build-fuzz -j "$(nproc)" --target "${harnesses[@]}"

for h in "${harnesses[@]}"; do
  name=${h#fuzz_}
  work=build-fuzz/corpus-$name
  findings=build-fuzz/findings-$name
  mkdir -p "$work" "$findings"
  case $name in
    json | instrument) dict=tests/fuzz/json.dict ;;
    midi_song) dict=tests/fuzz/midi.dict ;;
    state) dict=tests/fuzz/state.dict ;;
    impulse_response) dict=tests/fuzz/audio.dict ;;
    tuning_file) dict=tests/fuzz/tuning.dict ;;
    *) dict= ;;
  esac
  options=(-max_total_time="$seconds" -timeout=10 -report_slow_units=1 -print_final_stats=1
           -artifact_prefix="$findings/")
  [[ -n $dict ]] && options+=(-dict="$dict")
  echo "== $h for ${seconds}s"
  "build-fuzz/bin/$h" "$work" "tests/fuzz/corpus/$name" "${options[@]}" 2>&1 |
    grep -E 'stat::number_of_executed_units|stat::average_exec_per_sec|stat::slowest_unit|Slowest unit|ERROR|SUMMARY|runtime error|Done' || true
done
