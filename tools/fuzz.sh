#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang and runs each for the given number of seconds
# (default 60) on a copy of its committed seed corpus.
#   tools/fuzz.sh [SECONDS] [HARNESS...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
tools/install-deps.sh clang libclang-rt-14-dev
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDULVANE_FUZZ=ON -DDULVANE_WITH_JUCE=OFF -DDULVANE_TESTS=OFF -DDULVANE_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)"
harnesses=("$@")
if ((${#harnesses[@]} == 0)); then
  for f in build-fuzz/bin/fuzz_*; do harnesses+=("$(basename "$f")"); done
fi
for h in "${harnesses[@]}"; do
  name=${h#fuzz_}
  work=build-fuzz/corpus-$name
  mkdir -p "$work"
  seeds=tests/fuzz/corpus/$name
  dict=()
  [[ -f tests/fuzz/$name.dict ]] && dict=(-dict="tests/fuzz/$name.dict")
  [[ $name == instrument ]] && dict=(-dict=tests/fuzz/json.dict)
  echo "== $h for ${seconds}s"
  "build-fuzz/bin/$h" "$work" "$seeds" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 2>&1 |
    grep -E 'stat::number_of_executed_units|stat::average_exec_per_sec|ERROR|SUMMARY|Done' || true
done
