#!/usr/bin/env bash
# Checks the LV2 bundle with the reference LV2 tools and plays it in a real LV2 host:
#   1. lv2_validate on the bundle's Turtle files finds no error;
#   2. lv2info finds the plug-in: an instrument with a MIDI input, a stereo output and the
#      thirty-one parameters as control input ports in the instrument's order, their
#      symbols the parameters' identifiers, with their ranges and defaults; switches are
#      toggles, choices enumerations with one labelled scale point per choice (0, 1, 2 ...),
#      whole numbers integers;
#   3. jalv hosts it on a JACK dummy server (48 kHz, 512-sample periods): its console lists
#      every control with its default value and takes a new value for one; jack_midiseq
#      plays notes into it, jack_capture records its output: the recording must be finite
#      and not silent.
#
#   tools/checks/check-lv2.sh [BUNDLE.lv2] [OUTPUT_DIR]
#
# Defaults: build/plugin/DulvaneSingle_artefacts/Release/LV2/DulvaneSingle.lv2 and
# build/host-checks/lv2 (the recording and the logs are kept there). Every step has a
# time limit; the whole check takes about ten seconds. Exits 0 when all passed.
set -uo pipefail
cd "$(dirname "$0")/../.."

bundle=${1:-build/plugin/DulvaneSingle_artefacts/Release/LV2/DulvaneSingle.lv2}
out=${2:-build/host-checks/lv2}
uri=https://dulvane.invalid/plugins/single
check_name="LV2 check"
source tools/checks/jack-session.sh
# The plug-in needs no display; without one the framework would try :0, which may be
# another check's virtual X server that goes away mid-run.
export DISPLAY=:65535

require_tools lv2_validate sordi lv2info jalv stdbuf jackd jack_wait jack_lsp jack_connect \
  jack_midiseq jack_capture python3 timeout
[[ -f "$bundle/manifest.ttl" ]] || fail "no LV2 bundle at $bundle (build the DulvaneSingle_LV2 target)"
bundle=$(cd "$bundle" && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)

# --- 1. lv2_validate ---------------------------------------------------------------------
# The build writes the Turtle files from the processor's parameters
# (plugin/lv2/WriteBundle.cpp). Any error fails the check.
step "lv2_validate $bundle/*.ttl"
timeout 60 lv2_validate "$bundle"/*.ttl >"$out/lv2_validate.log" 2>&1
validate_status=$?
((validate_status == 124)) && fail "lv2_validate did not finish within 60 s"
errors=$(grep -c '^error' "$out/lv2_validate.log")
if ((validate_status != 0 || errors != 0)); then
  grep -A4 '^error' "$out/lv2_validate.log" | head -n 40 >&2
  fail "lv2_validate reported $errors errors (see $out/lv2_validate.log)"
fi
grep '^warning' "$out/lv2_validate.log" >&2
step "$(grep '^Found ' "$out/lv2_validate.log")"

# --- 2. lv2info --------------------------------------------------------------------------
step "lv2info $uri"
export LV2_PATH="$(dirname "$bundle")"
timeout 30 lv2info "$uri" >"$out/lv2info.txt" 2>&1 || { show_log "$out/lv2info.txt"; fail "lv2info does not find $uri in $LV2_PATH"; }
rm -f "$out/description.ttl"
timeout 30 lv2info -p "$out/description.ttl" "$uri" >/dev/null 2>&1 || fail "lv2info could not write the description"
timeout 30 sordi -i turtle -o ntriples "$out/description.ttl" >"$out/description.nt" 2>/dev/null \
  || fail "sordi could not read the description"
python3 - "$out/lv2info.txt" "$out/description.nt" "$uri" "$out/expected-controls.txt" <<'PY' || fail "the plug-in's description is not as expected (see $out/lv2info.txt)"
import re, sys
info, uri = open(sys.argv[1]).read(), sys.argv[3]
# id: (minimum, maximum, default, kind); a choice's kind is its number of labels.
F, T, I = 'float', 'toggle', 'integer'
expected = [('volume', 0, 1, 0.7, F), ('tone', 0, 1, 1, F), ('damper', 15, 600, 80, F), ('coupled', 0, 1, 1, T),
            ('pitch', 0, 6, 1, 7), ('temperament', 0, 15, 1, 16), ('tonic', 0, 11, 0, 12), ('ambSpace', 0, 2, 1, 3),
            ('ambMute', 0, 1, 0, T), ('ambMix', 0, 1, 0.12, F), ('ambDecay', 0.5, 2, 1, F), ('ambDamp', 0, 1, 0.5, F),
            ('convRoom', 0, 4, 0, 5), ('convMute', 0, 1, 0, T), ('convMix', 0, 1, 0.25, F), ('convPre', 0, 100, 10, F),
            ('fineTune', -50, 50, 0, F), ('release', 0, 1, 0, F), ('buff', 0, 1, 0, T), ('tunerCorrection', 0, 1, 0, T),
            ('register1', 0, 1, 1, T), ('register2', 0, 1, 1, T), ('register3', 0, 1, 1, T), ('register4', 0, 1, 1, T),
            ('upperChannel', 0, 15, 0, 16), ('coupler', 0, 1, 0, T), ('manualKeyswitches', 0, 1, 0, T),
            ('keyboardShift', -12, 12, 0, I), ('bassOctave', 0, 3, 0, 4),
            ('listening', 0, 2, 0, 3), ('touch', 0, 1, 0, F)]
LV2, ATOM, MIDI = 'http://lv2plug.in/ns/lv2core#', 'http://lv2plug.in/ns/ext/atom#', 'http://lv2plug.in/ns/ext/midi#'
RDF, RDFS = 'http://www.w3.org/1999/02/22-rdf-syntax-ns#', 'http://www.w3.org/2000/01/rdf-schema#'

graph = {}
for s, p, o in re.findall(r'^(\S+) <([^>]+)> (.+) \.$', open(sys.argv[2]).read(), re.M):
    graph.setdefault(s, {}).setdefault(p, []).append(o)

def literal(o):
    m = re.match(r'"((?:[^"\\]|\\.)*)"', o)
    return m.group(1) if m else None

def number(o):
    text = literal(o)
    try:
        return float(text if text is not None else o)
    except ValueError:
        return None

def one(node, predicate):
    values = node.get(predicate, [])
    return values[0] if values else None

plugin = graph.get('<%s>' % uri, {})
problems = []
if 'Name:              DulvaneSingle' not in info:
    problems.append('lv2info shows no plug-in named DulvaneSingle')
if '<%sInstrumentPlugin>' % LV2 not in plugin.get(RDF + 'type', []):
    problems.append('the plug-in is not an instrument')
ports = [graph.get(node, {}) for node in plugin.get(LV2 + 'port', [])]
def has(port, kind):
    return '<%s>' % kind in port.get(RDF + 'type', [])
midi = '<%sMidiEvent>' % MIDI
midi_in = [p for p in ports if has(p, LV2 + 'InputPort') and has(p, ATOM + 'AtomPort') and midi in p.get(ATOM + 'supports', [])]
midi_out = [p for p in ports if has(p, LV2 + 'OutputPort') and midi in p.get(ATOM + 'supports', [])]
audio_in = [p for p in ports if has(p, LV2 + 'InputPort') and has(p, LV2 + 'AudioPort')]
audio_out = [p for p in ports if has(p, LV2 + 'OutputPort') and has(p, LV2 + 'AudioPort')]
if len(midi_in) != 1 or midi_out:
    problems.append('%d MIDI inputs and %d MIDI outputs, expected 1 and none' % (len(midi_in), len(midi_out)))
if len(audio_out) != 2 or audio_in:
    problems.append('%d audio inputs and %d audio outputs, expected none and 2' % (len(audio_in), len(audio_out)))

# The parameters: every control input but the host's free-wheeling switch, by index.
controls = sorted((p for p in ports if has(p, LV2 + 'InputPort') and has(p, LV2 + 'ControlPort')
                   and one(p, LV2 + 'designation') != '<%sfreeWheeling>' % LV2),
                  key=lambda p: number(one(p, LV2 + 'index')))
symbols = [literal(one(p, LV2 + 'symbol')) for p in controls]
if symbols != [e[0] for e in expected]:
    problems.append('control ports %s, expected the thirty-one %s in order' % (symbols, [e[0] for e in expected]))
indices = [number(one(p, LV2 + 'index')) for p in controls]
if indices != [indices[0] + i for i in range(len(indices))] if indices else True:
    problems.append('the control ports are not numbered one after another: %s' % indices)
for port, (pid, lo, hi, default, kind) in zip(controls, expected):
    got = tuple(number(one(port, LV2 + k) or '""') for k in ('minimum', 'maximum', 'default'))
    if any(g is None or abs(g - w) > 1e-6 * max(1, abs(w)) for g, w in zip(got, (lo, hi, default))):
        problems.append('%s: minimum, maximum, default %s, expected %s' % (pid, got, (lo, hi, default)))
    properties = {o.strip('<>')[len(LV2):] for o in port.get(LV2 + 'portProperty', []) if o.startswith('<' + LV2)}
    want = {F: set(), T: {'toggled'}, I: {'integer'}}.get(kind, {'integer', 'enumeration'})
    if properties & {'toggled', 'integer', 'enumeration'} != want:
        problems.append('%s: port properties %s, expected %s' % (pid, sorted(properties), sorted(want)))
    points = sorted((number(one(graph.get(b, {}), RDF + 'value') or '""'), literal(one(graph.get(b, {}), RDFS + 'label') or ''))
                    for b in port.get(LV2 + 'scalePoint', []))
    if isinstance(kind, int):
        if [v for v, _ in points] != list(range(kind)) or any(not label for _, label in points) \
                or len({label for _, label in points}) != kind:
            problems.append('%s: scale points %s, expected %d labelled ones at 0 .. %d' % (pid, points, kind, kind - 1))
    elif points:
        problems.append('%s: scale points %s on a port that is no choice' % (pid, points))
with open(sys.argv[4], 'w') as f:
    for pid, lo, hi, default, kind in expected:
        f.write('%s = %.6f\n' % (pid, default))
for p in problems:
    print('  ' + p)
print('lv2info: DulvaneSingle, an instrument with a MIDI input, a stereo output and the thirty-one parameters as control ports'
      if not problems else 'lv2info: %d problems' % len(problems))
sys.exit(1 if problems else 0)
PY

# --- 3. jalv on JACK ---------------------------------------------------------------------
step "jalv on a JACK dummy server (48000 Hz, 512 samples)"
jack_session_start "dulvane-lv2-$$"
client=dulvane_lv2
t0=$(date +%s.%N)
# jalv reads commands from its input and quits at its end: an empty pipe that this
# script holds open keeps it running (and takes console commands). Its output is
# line-buffered so that the log shows each answer at once.
mkfifo "$scratch/jalv-input"
exec 3<>"$scratch/jalv-input"
timeout 120 stdbuf -oL jalv -x -n "$client" "$uri" <"$scratch/jalv-input" >"$out/jalv.log" 2>&1 &
started $!
jalv_pid=$!
if ! wait_for 30 jack_ports_exist "$client:audio_out_1" "$client:audio_out_2" "$client:in"; then
  show_log "$out/jalv.log"
  kill -0 "$jalv_pid" 2>/dev/null && fail "jalv did not show the plug-in's ports within 30 s" || fail "jalv exited: it could not load the plug-in"
fi
load_time=$(seconds_since "$t0")
step "jalv loaded the plug-in in $load_time s"

# Its console lists every control with its value, and takes a new one.
step "jalv's console: controls, then volume = 0.25"
printf 'controls\n' >&3
last=$(tail -n 1 "$out/expected-controls.txt" | cut -d' ' -f1)
wait_for 10 grep -q "^$last = \|> $last = " "$out/jalv.log" || { show_log "$out/jalv.log"; fail "jalv's console listed no controls"; }
# The first full list (after any prompts "> "), up to the last parameter.
sed -E 's/^(> *)+//' "$out/jalv.log" | grep -E '^[A-Za-z0-9_]+ = ' | awk -v last="$last" '{ print } $1 == last { exit }' \
  >"$out/jalv-controls.txt"
cmp -s "$out/expected-controls.txt" "$out/jalv-controls.txt" \
  || { diff "$out/expected-controls.txt" "$out/jalv-controls.txt" >&2; fail "jalv's console lists other controls or values than the description's"; }
printf 'volume = 0.25\ncontrols\n' >&3
wait_for 10 grep -q 'volume = 0.250000' "$out/jalv.log" || { show_log "$out/jalv.log"; fail "jalv did not set the volume control"; }

# A one-second loop of a C major triad (held half a second) and a high E later on.
# Its own pid is registered (not a `timeout` around it), so the clean-up can kill it
# outright: an orphaned sequencer would outlive the check and everything it holds open.
jack_midiseq dulvane_seq 48000 0 60 24000 0 64 24000 0 67 24000 30000 76 12000 >"$out/midiseq.log" 2>&1 &
started $!
wait_for 10 jack_ports_exist dulvane_seq:out || { show_log "$out/midiseq.log"; fail "jack_midiseq did not start"; }
timeout 10 jack_connect dulvane_seq:out "$client:in" || fail "could not connect the sequencer to the plug-in"

rm -f "$out/jalv-output.wav"
step "recording 4 s of the plug-in's output"
timeout 30 jack_capture --daemon --no-stdin -d 4 -p "$client:audio_out_1" -p "$client:audio_out_2" \
  "$out/jalv-output.wav" >"$out/capture.log" 2>&1 || { show_log "$out/capture.log"; fail "jack_capture failed"; }
kill -0 "$jalv_pid" 2>/dev/null || { show_log "$out/jalv.log"; fail "jalv exited while playing"; }
timeout 120 python3 tools/checks/check-recording.py "$out/jalv-output.wav" --min-peak -30 \
  || fail "the recording of the plug-in in jalv is not healthy"

step "passed (load time in jalv $load_time s; files in $out)"
