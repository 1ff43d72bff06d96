#!/usr/bin/env bash
# Bounces one session again and again in Ardour 7 (Debian 12's `ardour`, headless through
# its Lua tool `ardour7-lua`, Dummy back end at 48 kHz, 1024-sample buffers) and compares
# the exports: do exports of the same session repeat?
#   1. creates a session with the instrument on a MIDI track (a fresh process);
#   2. adds a MIDI region: the first 16 beats of a two-part invention and one lone note
#      (tools/checks/ardour/session-midi.py; the Lua tool cannot import MIDI);
#   3. exports the first 24 s as a float WAV, RUNS times, each from a freshly started
#      process;
#   4. compares the exports pairwise (largest difference in dBFS, first differing frame)
#      and groups them into variants; exits 1 when they are not all within -120 dBFS.
# With --controls it checks the plug-in's controls instead of exporting:
#   2. reads the controls of the new session, sets each to a value other than its default
#      and saves (tools/checks/ardour/controls-session.lua), reopens the session in a fresh
#      process and reads them again;
#   3. each must read back what was set, and the report lists the kinds the host shows
#      (toggles, enumerations with their labels, whole numbers, continuous). Made for the
#      LV2: Ardour shows the VST3's choices as continuous ranges whose values it snaps, so
#      with --format vst3 the choices read back snapped to their nearest step.
# A step whose process dies (Ardour 7.3 aborts now and then in its own export graph, a
# double free) is run again, up to five times; the report says how often that happened.
#
#   tools/checks/check-ardour.sh [--format lv2|vst3|ace] [--runs N] [--piece FILE.mid]
#                                [--plugins DIR] [--out DIR] [--controls]
#
# --format: our LV2 (default), our VST3, or Ardour's own "ACE Reasonable Synth" (LV2),
#           to show how far the host itself repeats.
# --plugins: the build's plug-in folder holding LV2/ and VST3/ (default
#           build/plugin/DulvaneSingle_artefacts/Release); the host finds our plug-ins
#           there only (LV2_PATH, VST3_PATH), never in an installed copy.
# --out:    where sessions, exports and logs stay (default build/host-checks/ardour/FORMAT).
# Extra environment for the plug-in (e.g. DULVANE_BLOCK_LOG=FILE with a diagnostic build,
# see docs/DEVELOPING.md) passes through. Run it under `nice` on a shared machine.
# Not part of ./test.sh or CI: Ardour is a large package (`apt-get install ardour`).
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

format=lv2
runs=2
piece=resources/invent1.mid
plugins=build/plugin/DulvaneSingle_artefacts/Release
out=
controls=
while (($#)); do
  case $1 in
    --format) format=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --piece) piece=$2; shift 2 ;;
    --plugins) plugins=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --controls) controls=1; shift ;;
    *) echo "usage: $0 [--format lv2|vst3|ace] [--runs N] [--piece FILE.mid] [--plugins DIR] [--out DIR] [--controls]" >&2; exit 2 ;;
  esac
done
out=${out:-build/host-checks/ardour/$format${controls:+-controls}}
check_name="Ardour check ($format)"
step() { printf '%s: %s\n' "$check_name" "$*"; }
fail() { printf '%s: FAILED: %s\n' "$check_name" "$*" >&2; exit 1; }

command -v ardour7-lua >/dev/null || fail "no ardour7-lua (apt-get install ardour)"
/usr/bin/python3 -c 'import numpy' 2>/dev/null || fail "python3 with numpy is needed (apt-get install python3-numpy)"
[[ -f $piece ]] || fail "no MIDI file $piece"
((runs >= 2)) || fail "--runs must be at least 2"

case $format in
  lv2) plugin=DulvaneSingle; type=LV2; [[ -f $plugins/LV2/DulvaneSingle.lv2/manifest.ttl ]] || fail "no LV2 bundle in $plugins/LV2" ;;
  vst3) plugin=DulvaneSingle; type=VST3; [[ -d $plugins/VST3/DulvaneSingle.vst3 ]] || fail "no VST3 bundle in $plugins/VST3" ;;
  ace) plugin="ACE Reasonable Synth"; type=LV2 ;;
  *) fail "unknown format $format" ;;
esac

rm -rf "$out"
mkdir -p "$out/config/ardour7" "$out/exports" "$out/logs" || fail "cannot write $out"
out=$(cd "$out" && pwd)
cp -r tools/checks/ardour/export "$out/config/ardour7/"
# The export's format: Ardour's own 32-bit float WAV format, as plain WAV (no broadcast
# chunk, whose time stamp would differ between runs), under the id our preset names.
ardour_float=/usr/share/ardour7/export/"BWAV 32float Export.format"
[[ -f $ardour_float ]] || fail "Ardour's float WAV format is missing: $ardour_float"
sed -e 's/name="BWAV 32float Export" id="[^"]*"/name="Dulvane check: float WAV" id="0f3e2b7c-4a1d-4c59-8e62-9d7a5b3c1e20"/' \
    -e 's/extension="wav" name="BWF"/extension="wav" name="WAV"/' \
    -e 's/name="broadcast-info" value="true"/name="broadcast-info" value="false"/' \
    "$ardour_float" >"$out/config/ardour7/export/dulvane-float-wav.format"
grep -q 'id="0f3e2b7c-4a1d-4c59-8e62-9d7a5b3c1e20"' "$out/config/ardour7/export/dulvane-float-wav.format" \
  || fail "could not make the float WAV format from $ardour_float"
# A configuration and a plug-in cache of the check's own: nothing from a user's Ardour,
# and our bundles found in the build only.
export XDG_CONFIG_HOME=$out/config XDG_CACHE_HOME=$out/cache
if [[ $format == ace ]]; then
  export LV2_PATH=/usr/lib/lv2
else
  export LV2_PATH=$(cd "$plugins" && pwd)/LV2 VST3_PATH=$(cd "$plugins" && pwd)/VST3
fi
# The plug-in has no display to open; a stray :0 may be another check's virtual server.
export DISPLAY=:65535

session=$out/session
name=repeat
export DULVANE_SESSION_DIR=$session DULVANE_SESSION_NAME=$name DULVANE_PLUGIN=$plugin DULVANE_PLUGIN_TYPE=$type

crashes=0
crash_notes=()
# run_lua LOG SCRIPT [DIR]: one freshly started host process. A process that dies of a
# signal is started again (up to five attempts), DIR (what the step makes) removed first;
# its log is kept as LOG.attemptN.
run_lua() {
  local log=$1 script=$2 made=${3:-} attempt status
  for attempt in 1 2 3 4 5; do
    [[ -n $made ]] && rm -rf "$made"
    timeout 600 ardour7-lua "$script" >"$log" 2>&1 </dev/null
    status=$?
    ((status == 0)) && ! grep -q 'terminate called\|Assertion' "$log" && return 0
    ((status == 124)) && fail "$(basename "$script") did not finish within 600 s (see $log)"
    cp "$log" "$log.attempt$attempt"
    if ((status >= 128)); then
      crashes=$((crashes + 1))
      crash_notes+=("$(basename "$log") attempt $attempt: signal $((status - 128)); $(grep -m1 -i 'free\|corrupt\|abort\|terminate\|munmap\|invalid pointer' "$log" | head -c 120)")
      step "the host died (signal $((status - 128))) in $(basename "$log"), starting it again"
      rm -f "$DULVANE_EXPORT_DIR"/*.wav 2>/dev/null
      continue
    fi
    tail -n 20 "$log" >&2
    fail "$(basename "$script") failed with status $status (see $log)"
  done
  fail "$(basename "$script") died five times in a row (see $log.attempt*)"
}

if [[ $format == vst3 ]]; then
  # The Lua tool reads the host's VST3 cache but does not scan: its own scanner fills it.
  step "scanning $VST3_PATH/DulvaneSingle.vst3 with the host's VST3 scanner"
  LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 /usr/lib/ardour7/ardour-vst3-scanner -f -q \
    "$VST3_PATH/DulvaneSingle.vst3" >"$out/logs/vst3-scan.log" 2>&1 || fail "the VST3 scan failed (see $out/logs/vst3-scan.log)"
fi

step "creating the session with $plugin ($type) in $session"
export DULVANE_EXPORT_DIR=$out/exports
run_lua "$out/logs/create.log" tools/checks/ardour/create-session.lua "$session"
grep '^instrument:\|^track:' "$out/logs/create.log"

if [[ -n $controls ]]; then
  for step_name in defaults set reopened; do
    mode=read
    [[ $step_name == set ]] && mode=set
    step "controls: $step_name (a fresh process)"
    DULVANE_CONTROLS=$mode run_lua "$out/logs/controls-$step_name.log" tools/checks/ardour/controls-session.lua
    grep '^control|' "$out/logs/controls-$step_name.log" >"$out/controls-$step_name.txt"
  done
  step "the host died and was started again $crashes time(s) in 4 processes"
  /usr/bin/python3 tools/checks/ardour/compare-controls.py "$out/controls-defaults.txt" "$out/controls-set.txt" \
    "$out/controls-reopened.txt" | tee "$out/controls.txt"
  ((PIPESTATUS[0] == 0)) || fail "the controls are not as expected (see $out/controls.txt)"
  step "every control reads back what was set after reopening ($out/controls-reopened.txt)"
  exit 0
fi
/usr/bin/python3 tools/checks/ardour/session-midi.py write "$piece" "$out/song.mid" || fail "could not write the song"
/usr/bin/python3 tools/checks/ardour/session-midi.py place "$session" "$name" "$out/song.mid" || fail "could not place the song"

exports=()
for ((i = 1; i <= runs; i++)); do
  run_dir=$out/exports/run$i
  mkdir -p "$run_dir"
  export DULVANE_EXPORT_DIR=$run_dir DULVANE_EXPORT_NAME=run$i
  [[ -n ${DULVANE_BLOCK_LOG_DIR:-} ]] && export DULVANE_BLOCK_LOG=$DULVANE_BLOCK_LOG_DIR/run$i.log
  run_lua "$out/logs/export$i.log" tools/checks/ardour/export-session.lua
  wav=$(ls "$run_dir"/*.wav 2>/dev/null | head -n 1)
  [[ -n $wav ]] || fail "export $i wrote no WAV file (see $out/logs/export$i.log)"
  mv "$wav" "$out/exports/run$i.wav"
  rmdir "$run_dir"
  exports+=("$out/exports/run$i.wav")
  step "export $i of $runs: $out/exports/run$i.wav"
done

step "the host died and was started again $crashes time(s) in $((runs + 1)) processes"
for note in "${crash_notes[@]}"; do step "  $note"; done
/usr/bin/python3 tools/checks/ardour/compare-exports.py "${exports[@]}" | tee "$out/compare.txt"
status=${PIPESTATUS[0]}
/usr/bin/python3 - "${exports[0]}" <<'PY'
import sys
sys.path.insert(0, "tools/checks/ardour")
import importlib.util
found = importlib.util.spec_from_file_location("compare", "tools/checks/ardour/compare-exports.py")
c = importlib.util.module_from_spec(found); found.loader.exec_module(c)
x = c.read_wav(sys.argv[1])
peak = abs(x).max()
print(f"first export: {len(x) / 48000:.2f} s, peak {20 * __import__('math').log10(peak) if peak > 0 else float('-inf'):.1f} dBFS")
if peak == 0:
    sys.exit(1)
PY
(($? == 0)) || fail "the export is silent"
((status == 0)) || fail "the exports differ (see $out/compare.txt)"
step "all $runs exports agree within -120 dBFS"
