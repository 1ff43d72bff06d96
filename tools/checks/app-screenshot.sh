#!/usr/bin/env bash
# Runs the standalone application once on a virtual X display (Xvfb), takes a screenshot
# and checks that the window shows the painted case, not a blank or generic editor: the
# picture must hold the lid's red paper, the parchment panels and the ivory keys in
# amounts that only the instrument's own editor paints.
#
#   tools/checks/app-screenshot.sh [application] [screenshot.png]
#
# Defaults: build/bin/DulvaneSingle and build/app-screenshot.png. Needs Xvfb, scrot and
# python3 (tools/install-deps.sh). Exits 0 when the case was seen, 1 otherwise. The
# application runs with a scratch home folder, so no saved state or settings interfere.
set -euo pipefail
cd "$(dirname "$0")/../.."

app=${1:-build/bin/DulvaneSingle}
out=${2:-build/app-screenshot.png}
timeout_s=${SCREENSHOT_TIMEOUT:-60}

if [[ ! -x "$app" ]]; then
  echo "No application at $app: build it first (cmake --build build --target DulvaneSingle_Standalone)." >&2
  exit 1
fi
for tool in Xvfb scrot python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run tools/install-deps.sh" >&2; exit 1; }
done

scratch=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  local status=$?
  set +e
  if [[ -n "$app_pid" ]]; then kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null; fi
  if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
  rm -rf "$scratch"
  exit "$status"
}
trap cleanup EXIT

# Xvfb picks a free display number and writes it to the given descriptor.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s "$scratch/display" ]] && break
  sleep 0.1
done
[[ -s "$scratch/display" ]] || { echo "Xvfb did not start:" >&2; cat "$scratch/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$scratch/display")"

mkdir -p "$scratch/home" "$(dirname "$out")"
HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" "$app" >"$scratch/app.log" 2>&1 &
app_pid=$!

check() {
  python3 - "$1" <<'PY'
import struct, sys, zlib

sys.path.insert(0, 'tools/checks')
from png_rows import read_png

width, height, bpp, rows = read_png(sys.argv[1])
lid = parchment = ivory = 0
for line in rows:
    for i in range(0, len(line), bpp):
        r, g, b = line[i], line[i + 1], line[i + 2]
        if abs(r - 0x5c) < 20 and abs(g - 0x23) < 16 and abs(b - 0x20) < 16:
            lid += 1
        elif 0xd0 <= r <= 0xf8 and 0xc0 <= g <= 0xee and 0x80 <= b <= 0xd4 and 25 <= r - b <= 80:
            parchment += 1
        if abs(r - 0xe6) < 14 and abs(g - 0xda) < 14 and abs(b - 0xbc) < 22:
            ivory += 1
print(f'{width}x{height}: lid red {lid} px, parchment {parchment} px, ivory {ivory} px')
# The case's lid is 1020 x 98 pixels of red paper (less its lattice and the name band),
# its four panels about 265000 pixels of parchment, the keys about 150000 of ivory.
sys.exit(0 if lid > 15000 and parchment > 150000 and ivory > 60000 else 1)
PY
}

seen=1
deadline=$((SECONDS + timeout_s))
while ((SECONDS < deadline)); do
  sleep 1
  if ! kill -0 "$app_pid" 2>/dev/null; then
    echo "The application exited early:" >&2
    cat "$scratch/app.log" >&2
    exit 1
  fi
  scrot --overwrite "$out" 2>/dev/null || continue
  if check "$out"; then
    seen=0
    break
  fi
done

if [[ $seen -eq 0 ]]; then
  echo "The window shows the painted case: $out"
else
  echo "The case did not appear within ${timeout_s} s; last screenshot: $out" >&2
fi
exit $seen
