#!/usr/bin/env bash
# The standalone application end to end, headless: a JACK dummy server (48 kHz, 512
# samples), DulvaneSingle on a virtual display with JACK as its audio device, keys of its
# on-screen keyboard clicked with xdotool, and its output recorded from JACK.
#
# Then the application's JACK MIDI input: its port appears in the graph, jack_midiseq is
# patched into it and plays a looped C4 and E4 (1.5 s and 301 samples apart, so the second
# falls mid-block); the recording must hold both at their tuning-table pitches within
# 1 cent (C4 248.2279 Hz) and every onset within one block (512 samples) of its place in
# the sequence.
#
# The application starts with a scratch home folder whose settings file names JACK as
# the audio device (so no settings dialog is needed) and holds a saved state with board
# coupling off and both reverbs muted (their tails would blur the measured pitch by
# half a cent). The check passes when the recording is finite and not silent and the
# held E4 sounds within 1 cent of the tuning table: 310.2849 Hz at A = 415 Hz in
# quarter-comma meantone on C, the defaults. A screenshot of the window with the key held
# is kept beside the recording.
#
#   tools/checks/check-standalone.sh [APPLICATION] [OUTPUT_DIR]
#
# Defaults: build/bin/DulvaneSingle and build/host-checks/standalone. Every step has a
# time limit; the whole check takes about thirty seconds. Exits 0 when all passed.
set -uo pipefail
cd "$(dirname "$0")/../.."

app=${1:-build/bin/DulvaneSingle}
out=${2:-build/host-checks/standalone}
check_name="Standalone check"
source tools/checks/jack-session.sh

require_tools Xvfb xdotool scrot jackd jack_wait jack_lsp jack_connect jack_midiseq jack_capture python3 timeout
[[ -x "$app" ]] || fail "no application at $app (build the DulvaneSingle_Standalone target)"
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out"/standalone-output.wav "$out"/standalone-window.png "$out"/standalone-jack-midi.wav

# --- The display and the JACK server -----------------------------------------------------
Xvfb -displayfd 4 -screen 0 1280x800x24 -nolisten tcp 4>"$scratch/display" 2>"$scratch/xvfb.log" &
started $!
wait_for 10 test -s "$scratch/display" || { show_log "$scratch/xvfb.log"; fail "Xvfb did not start"; }
export DISPLAY=":$(head -n1 "$scratch/display")"
step "virtual display $DISPLAY"
jack_session_start "dulvane-app-$$"
step "JACK dummy server $JACK_DEFAULT_SERVER (48000 Hz, 512 samples)"

# --- The settings file: JACK as the device; coupling off, the reverbs muted --------------
home="$scratch/home"
mkdir -p "$home/.config"
python3 - "$home/.config/DulvaneSingle.settings" <<'PY' || fail "could not write the settings file"
import sys
from xml.sax.saxutils import quoteattr
# The instrument's saved state: the framework's binary XML ("VC2!", the text's length,
# the text, a zero byte); parameters left out keep their defaults.
state = ('<?xml version="1.0" encoding="UTF-8"?>\n'
         '<STATE instrumentPath="" irFile=""><PARAM id="coupled" value="0.0"/>'
         '<PARAM id="ambMute" value="1.0"/><PARAM id="convMute" value="1.0"/></STATE>').encode()
blob = b'VC2!' + len(state).to_bytes(4, 'little') + state + b'\0'
# The framework's own base64 form: "<byte count>." then 6-bit groups, least significant first.
table = '.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+'
bits = int.from_bytes(blob, 'little')
encoded = '%d.' % len(blob) + ''.join(table[(bits >> (6 * i)) & 63] for i in range((len(blob) * 8 + 5) // 6))
setup = ('<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="" '
         'audioDeviceRate="48000" audioDeviceBufferSize="512"/>')
values = {'audioSetup': setup, 'shouldMuteInput': '1', 'filterState': encoded, 'windowX': '0', 'windowY': '0'}
with open(sys.argv[1], 'w') as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n')
    for name, value in values.items():
        f.write('  <VALUE name=%s val=%s/>\n' % (quoteattr(name), quoteattr(value)))
    f.write('</PROPERTIES>\n')
PY

# --- The application ---------------------------------------------------------------------
t0=$(date +%s.%N)
HOME="$home" XDG_CONFIG_HOME="$home/.config" timeout 120 "$app" >"$out/app.log" 2>&1 &
started $!
app_pid=$!
if ! wait_for 30 jack_ports_exist DulvaneSingle:out_1 DulvaneSingle:out_2; then
  show_log "$out/app.log"
  kill -0 "$app_pid" 2>/dev/null || fail "the application exited"
  fail "the application did not open JACK within 30 s (its JACK ports DulvaneSingle:out_1/2 never appeared)"
fi
load_time=$(seconds_since "$t0")
step "the application is on JACK after $load_time s"

# Find the on-screen keyboard in a screenshot: the widest band of ivory key pixels.
keyboard=""
for _ in $(seq 30); do
  if scrot --overwrite "$scratch/screen.png" 2>/dev/null; then
    keyboard=$(python3 - "$scratch/screen.png" <<'PY'
import struct, sys, zlib
sys.path.insert(0, 'tools/checks')
from png_rows import read_png
width, height, bpp, rows = read_png(sys.argv[1])
def ivory(line, x):
    r, g, b = line[x * bpp], line[x * bpp + 1], line[x * bpp + 2]
    return abs(r - 0xe6) < 20 and abs(g - 0xda) < 20 and abs(b - 0xbc) < 28
# Rows of the keyboard's lower half are ivory across nearly its whole width.
best = None
for y, line in enumerate(rows):
    xs = [x for x in range(width) if ivory(line, x)]
    if len(xs) > 800:
        best = (min(xs), max(xs), y) if best is None else (min(best[0], min(xs)), max(best[1], max(xs)), y)
if best:
    print('%d %d %d' % best)
PY
)
    [[ -n "$keyboard" ]] && break
  fi
  kill -0 "$app_pid" 2>/dev/null || { show_log "$out/app.log"; fail "the application exited"; }
  sleep 0.5
done
[[ -n "$keyboard" ]] || fail "no on-screen keyboard in the window (see $scratch/screen.png)"
read -r kb_left kb_right kb_bottom <<<"$keyboard"
# The keyboard shows 34 white keys, G1 to E6; E4 is the 20th, C4 the 18th, G4 the 23rd.
key_x() { awk -v l="$kb_left" -v r="$kb_right" -v i="$1" 'BEGIN { printf "%d", l + (r - l + 1) * (i + 0.5) / 34 }'; }
key_y=$((kb_bottom - 15))
step "on-screen keyboard at x $kb_left..$kb_right, bottom $kb_bottom"
sleep 1  # the instrument is strung within a fraction of a second of opening

# --- Play and record -----------------------------------------------------------------------
timeout 30 jack_capture --daemon --no-stdin -d 5 -p DulvaneSingle:out_1 -p DulvaneSingle:out_2 \
  "$out/standalone-output.wav" >"$scratch/capture.log" 2>&1 &
started $!
capture_pid=$!
sleep 0.5
step "clicking E4 (held 1.6 s), then C4 and G4"
timeout 10 xdotool mousemove "$(key_x 19)" "$key_y" mousedown 1 || fail "xdotool could not press E4"
sleep 0.8
scrot --overwrite "$out/standalone-window.png" 2>/dev/null || step "(no screenshot)"
sleep 0.8
timeout 10 xdotool mouseup 1 || fail "xdotool could not release E4"
sleep 0.4
for key in 17 22; do
  timeout 10 xdotool mousemove "$(key_x "$key")" "$key_y" click 1 || fail "xdotool could not click a key"
  sleep 0.3
done
wait "$capture_pid" || { show_log "$scratch/capture.log"; fail "jack_capture failed"; }
kill -0 "$app_pid" 2>/dev/null || { show_log "$out/app.log"; fail "the application exited while playing"; }

timeout 120 python3 tools/checks/check-recording.py "$out/standalone-output.wav" --min-peak -30 --pitch 310.2849 --cents 1 \
  || fail "the recording of the application does not hold the notes"

# --- The JACK MIDI input -----------------------------------------------------------------
midi_port="DulvaneSingle MIDI:in"
wait_for 10 jack_ports_exist "$midi_port" || { show_log "$out/app.log"; fail "the application shows no JACK MIDI input ($midi_port)"; }
step "JACK MIDI input $midi_port: jack_midiseq plays C4 and E4 into it"
# A three-second loop: C4 at 0 and E4 at 72301 samples, each held one second.
# Its own pid is registered (not a `timeout` around it), so the clean-up can kill it
# outright: an orphaned sequencer would outlive the check and everything it holds open.
jack_midiseq dulvane_seq 144000 0 60 48000 72301 64 48000 >"$scratch/midiseq.log" 2>&1 &
started $!
wait_for 10 jack_ports_exist dulvane_seq:out || { show_log "$scratch/midiseq.log"; fail "jack_midiseq did not start"; }
timeout 10 jack_connect dulvane_seq:out "$midi_port" || fail "could not connect jack_midiseq to $midi_port"
# A dummy server on a busy machine can drop a cycle of one client and not another, which
# moves every later note by a period; such a take is recorded once more, with the same
# tolerances, before the check fails.
midi_take_ok() {
  timeout 30 jack_capture --daemon --no-stdin -d 7 -p DulvaneSingle:out_1 -p DulvaneSingle:out_2 \
    "$out/standalone-jack-midi.wav" >"$scratch/capture-midi.log" 2>&1 || { show_log "$scratch/capture-midi.log"; fail "jack_capture failed"; }
  kill -0 "$app_pid" 2>/dev/null || { show_log "$out/app.log"; fail "the application exited while playing"; }
  timeout 120 python3 tools/checks/check-recording.py "$out/standalone-jack-midi.wav" --min-peak -30 \
    --notes 0:248.2279,1.5062708:310.2849 --loop 3 --onset-error 512 --cents 1
}
if ! midi_take_ok; then
  step "JACK MIDI take spoiled; recording it once more"
  rm -f "$out/standalone-jack-midi.wav"
  midi_take_ok || fail "the recording of the JACK MIDI notes does not hold them in time and in tune"
fi
step "passed (on JACK after $load_time s; recordings and screenshot in $out)"
