#!/usr/bin/env bash
# Soak: renders the thirty built-in pieces back to back at 44.1, 48 and 96 kHz through
# dulvane-render, with one random parameter change before every block while the music
# plays (a fixed seed per render), and has the render tool check each output: no NaN, no
# infinity, no subnormal sample, nothing beyond -1..1, and no window of the reverbs' tail
# (one 8192-sample cycle of the room convolution's cost) taking more than 3x the median window's CPU time
# (the sign of subnormal numbers). Prints one line per render and the totals; exit
# status 1 when any render or check fails.
#
#   tools/checks/soak.sh [--quick] [--rates "44100 48000 96000"] [--seed N] [--render PATH/TO/dulvane-render]
#
# --quick renders two pieces at double tempo at 48 kHz only (a test's worth); --rates
# limits the full soak to the rates given. The full soak takes a while: it runs under
# `nice` so that it leaves the machine usable.
set -euo pipefail

here="$(cd "$(dirname "$0")/../.." && pwd)"
render="${DULVANE_RENDER:-$here/build/bin/dulvane-render}"
seed=1
quick=0
onlyRates=
while [ $# -gt 0 ]; do
    case "$1" in
        --quick) quick=1 ;;
        --seed) seed="$2"; shift ;;
        --rates) onlyRates="$2"; shift ;;
        --render) render="$2"; shift ;;
        -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "soak.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
    shift
done
if [ ! -x "$render" ]; then
    echo "soak.sh: no render tool at $render (build the dulvane-render target, or give --render)" >&2
    exit 2
fi

if [ "$quick" = 1 ]; then
    rates="48000"
    pieces="1:1 2:1"
    tempo=200
else
    rates="44100 48000 96000"
    pieces="$(for s in 1 2; do for i in $(seq 1 15); do echo "$s:$i"; done; done)"
    tempo=100
fi
[ -z "$onlyRates" ] || rates="$onlyRates"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

renders=0
failures=0
audio=0
cpu=0
worst=0
worstAt=""
start=$(date +%s)
for rate in $rates; do
    for piece in $pieces; do
        renders=$((renders + 1))
        pieceSeed=$((seed * 1000 + renders))
        if output="$(nice -n 10 "$render" --piece "$piece" --tempo "$tempo" --rate "$rate" --tail 6 \
                         --random-params "$pieceSeed" --check --out "$work/out.wav" 2>&1)"; then
            status=ok
        else
            status=FAILED
            failures=$((failures + 1))
        fi
        summary="$(printf '%s\n' "$output" | grep -m1 ' s of audio in ' || true)"
        check="$(printf '%s\n' "$output" | grep -m1 'check:' || true)"
        seconds="$(printf '%s' "$summary" | sed -n 's/.*: \([0-9.]*\) s of audio in \([0-9.]*\) s CPU.*/\1 \2/p')"
        ratio="$(printf '%s' "$check" | sed -n 's/.*max\/median \([0-9.]*\).*/\1/p')"
        if [ -n "$seconds" ]; then
            audio="$(awk -v a="$audio" -v b="${seconds% *}" 'BEGIN { print a + b }')"
            cpu="$(awk -v a="$cpu" -v b="${seconds#* }" 'BEGIN { print a + b }')"
        fi
        if [ -n "$ratio" ] && awk -v r="$ratio" -v w="$worst" 'BEGIN { exit !(r > w) }'; then
            worst="$ratio"
            worstAt="piece $piece at $rate Hz"
        fi
        printf '%-6s piece %-5s %6s Hz seed %-6s %s | %s\n' "$status" "$piece" "$rate" "$pieceSeed" \
            "${summary#*: }" "${check#*: }"
        [ "$status" = ok ] || printf '%s\n' "$output" | grep -v ' s of audio in \|check:' | sed 's/^/       /'
    done
done

printf 'soak: %d renders, %d failed; %.1f s of audio in %.1f s CPU (%.1fx real time), %d s wall;\n' \
    "$renders" "$failures" "$audio" "$cpu" "$(awk -v a="$audio" -v c="$cpu" 'BEGIN { print (c > 0 ? a / c : 0) }')" \
    "$(( $(date +%s) - start ))"
printf 'soak: worst tail CPU per window max/median %s (%s)\n' "$worst" "${worstAt:-none}"
[ "$failures" = 0 ]
