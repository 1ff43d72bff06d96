#!/usr/bin/env bash
# Renders a short demonstration of every instrument of the library (the start of the
# first two-part piece, both reverbs muted so that the instrument itself is heard) into
# build/library-demos/NAME.wav, and draws each one's spectrum over time with sox into
# docs/library/NAME.png (the pictures the README shows).
#   tools/generate/library-demos.sh [SECONDS]     (default 6)
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-6}
render=build/bin/dulvane-render
[[ -x $render ]] || { echo "build the render tool first: cmake --build build --target dulvane-render" >&2; exit 1; }
mkdir -p build/library-demos docs/library

for file in resources/instruments/*.json; do
  name=$(basename "$file" .json)  # each file is named after its instrument
  slug=$(printf '%s' "$name" | tr 'A-Z' 'a-z' | sed -e 's/[^a-z0-9]\+/-/g' -e 's/^-//' -e 's/-$//')
  wav=build/library-demos/$slug.wav
  "$render" --instrument "$file" --piece 1:1 --param ambMute=on --param convMute=on --tail 0 \
    --out build/library-demos/full.wav >/dev/null
  sox build/library-demos/full.wav "$wav" trim 0 "$seconds" fade t 0 "$seconds" 0.3
  sox "$wav" -n remix 1,2 rate 32k spectrogram -x 720 -y 257 -z 80 -t "$name" -c "dulvane-render --piece 1:1" \
    -o "docs/library/$slug.png"
  echo "$name: $wav, docs/library/$slug.png"
done
rm -f build/library-demos/full.wav
