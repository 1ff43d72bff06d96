#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test with ctest.
#   ./test.sh              the normal suite (build/)
#   ./test.sh --sanitize   the same suite under AddressSanitizer + UBSan (build-asan/)
#   ./test.sh --tsan       the same suite under ThreadSanitizer (build-tsan/)
set -euo pipefail
cd "$(dirname "$0")"
# ccache hashes paths relative to the checkout, so any clone reuses the cache.
export CCACHE_BASEDIR="$PWD"

build_dir=build
cmake_args=(-DCMAKE_BUILD_TYPE=Release)
if [[ "${1:-}" == "--sanitize" ]]; then
  build_dir=build-asan
  cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DDULVANE_SANITIZE=ON -DDULVANE_BENCH=OFF)
  # Every leak fails its test; suppressions only for checked leaks in system libraries.
  export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp ${LSAN_OPTIONS:-}"
elif [[ "${1:-}" == "--tsan" ]]; then
  build_dir=build-tsan
  cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DDULVANE_TSAN=ON -DDULVANE_BENCH=OFF)
  # Every race fails its test; suppressions only for checked races inside the framework
  # or system libraries.
  export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp ${TSAN_OPTIONS:-}"
fi

tools/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build_dir" "${cmake_args[@]}" >/dev/null
cmake --build "$build_dir" -j "$jobs"
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"
