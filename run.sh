#!/usr/bin/env bash
# Installs what is missing, builds the Release instrument and starts it.
#   ./run.sh [ARGS...]          starts the standalone application (ARGS go to it)
#   ./run.sh --install-plugins  copies the LV2 and VST3 plug-ins into ~/.lv2 and ~/.vst3
#   ./run.sh --package          makes the Debian package build/dulvane-single_VERSION_ARCH.deb
set -euo pipefail
cd "$(dirname "$0")"
# ccache hashes paths relative to the checkout, so any clone reuses the cache.
export CCACHE_BASEDIR="$PWD"

if [[ "${1:-}" == "--package" ]]; then
  tools/install-deps.sh dpkg-dev  # dpkg-shlibdeps computes the package's dependencies
else
  tools/install-deps.sh
fi
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs"

if [[ "${1:-}" == "--install-plugins" ]]; then
  cmake --build build --target install_plugins
  exit 0
fi
if [[ "${1:-}" == "--package" ]]; then
  (cd build && cpack -G DEB)
  exit 0
fi

app=build/bin/DulvaneSingle
if [[ ! -x "$app" ]]; then
  echo "The engine is built; the DulvaneSingle application is not part of this build yet."
  exit 0
fi
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found (DISPLAY is not set): the DulvaneSingle window cannot open here."
  echo "Render offline instead, for example:"
  echo "  build/bin/dulvane-render --notes 69:0:2 --out a4.wav"
  exit 1
fi
exec "$app" "$@"
