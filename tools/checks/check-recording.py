#!/usr/bin/env python3
"""Checks a recording of the instrument: every sample finite, some sound, and optionally
the pitch of the note it holds. Standard library only; reads WAV files of 32-bit float
samples (as JACK recorders write them) and of 16/24/32-bit integers.

    check-recording.py FILE.wav [--min-peak DBFS] [--pitch HZ --cents C]
                       [--notes T:HZ,... --loop SECONDS --onset-error SAMPLES]

--min-peak   the loudest sample must reach this level (default -40 dBFS)
--pitch      the frequency the recording's note should have; the strongest spectral
             peak within 60 cents of it, measured over up to one second from the note's
             onset, must lie within --cents (default 1) of it
--notes      a looped sequence of notes, each separated from the next by silence: start
             in seconds within the loop and frequency. Every note that starts in the
             recording (after silence) is named by its strongest expected frequency,
             measured as --pitch is (up to the next note's onset), and its onset must lie
             within --onset-error samples (default 512) of where the sequence puts it,
             taking the first onset as the reference; at least one more onset than
             notes must be found
--loop       the sequence's loop length in seconds (required with --notes)
Prints one line of figures; exits 0 when every check passes, 1 otherwise.
"""
import argparse
import array
import cmath
import math
import struct
import sys


def read_wav(path):
    data = open(path, 'rb').read()
    if data[:4] != b'RIFF' or data[8:12] != b'WAVE':
        raise ValueError('not a WAV file')
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        kind, size = data[pos:pos + 4], struct.unpack('<I', data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if kind == b'fmt ':
            tag, channels, rate, _, _, bits = struct.unpack('<HHIIHH', body[:16])
            if tag == 0xFFFE:  # extensible: the sub-format's first two bytes are the tag
                tag = struct.unpack('<H', body[24:26])[0]
            fmt = (tag, channels, rate, bits)
        elif kind == b'data':
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise ValueError('no format or no data chunk')
    tag, channels, rate, bits = fmt
    if tag == 3 and bits == 32:
        values = array.array('f')
        values.frombytes(samples[:len(samples) // 4 * 4])
    elif tag == 1 and bits in (16, 32):
        values = array.array('h' if bits == 16 else 'i')
        values.frombytes(samples[:len(samples) // values.itemsize * values.itemsize])
        scale = 1.0 / (1 << (bits - 1))
        values = [v * scale for v in values]
    elif tag == 1 and bits == 24:
        values = [int.from_bytes(samples[i:i + 3], 'little', signed=True) / 8388608.0
                  for i in range(0, len(samples) - 2, 3)]
    else:
        raise ValueError('unsupported sample format (tag %d, %d bits)' % (tag, bits))
    frames = len(values) // channels
    return rate, [values[c::channels][:frames] for c in range(channels)]


def spectrum_magnitude(x, rate, hz):
    """|DTFT| of the windowed signal x at hz."""
    step = cmath.exp(-2j * math.pi * hz / rate)
    acc, phasor = 0j, 1 + 0j
    for v in x:
        acc += v * phasor
        phasor *= step
    return abs(acc)


def measure_pitch(x, rate, expected):
    """The strongest peak within 60 cents of expected: a coarse scan, then a golden-section
    search of the spectrum's magnitude, which for one partial peaks at its frequency."""
    n = len(x)
    windowed = [v * (0.5 - 0.5 * math.cos(2 * math.pi * i / (n - 1))) for i, v in enumerate(x)]
    lo, hi = expected * 2 ** (-60 / 1200), expected * 2 ** (60 / 1200)
    steps = 48
    grid = [lo + (hi - lo) * i / steps for i in range(steps + 1)]
    best = max(range(len(grid)), key=lambda i: spectrum_magnitude(windowed, rate, grid[i]))
    a, b = grid[max(best - 1, 0)], grid[min(best + 1, steps)]
    g = (math.sqrt(5) - 1) / 2
    c, d = b - g * (b - a), a + g * (b - a)
    fc, fd = spectrum_magnitude(windowed, rate, c), spectrum_magnitude(windowed, rate, d)
    while b - a > 1e-4 * expected / 1000:
        if fc > fd:
            b, d, fd = d, c, fc
            c = b - g * (b - a)
            fc = spectrum_magnitude(windowed, rate, c)
        else:
            a, c, fc = c, d, fd
            d = a + g * (b - a)
            fd = spectrum_magnitude(windowed, rate, d)
    return (a + b) / 2


def find_onsets(mono, rate):
    """Starts of notes after silence: the first sample above 1% of the note's peak
    (within 50 ms), after at least 100 ms below 0.1% of the recording's peak."""
    loudest = max(abs(v) for v in mono)
    quiet_level, quiet_run = 1e-3 * loudest, int(0.1 * rate)
    onsets, run = [], 0
    i = 0
    while i < len(mono):
        v = abs(mono[i])
        if v < quiet_level:
            run += 1
            i += 1
            continue
        if run >= quiet_run:
            peak = max(abs(x) for x in mono[i:i + int(0.05 * rate)])
            j = i
            while abs(mono[j]) < 0.01 * peak:
                j += 1
            onsets.append(j)
        run = 0
        i += 1
    return onsets


def check_notes(mono, rate, notes, loop, tolerance, cents_allowed):
    """Onsets and pitches of a looped sequence; returns (figures, failures)."""
    onsets = find_onsets(mono, rate)
    failures = []
    if len(onsets) < len(notes) + 1:
        return 'onsets at %s' % onsets, ['%d onsets found, expected at least %d' % (len(onsets), len(notes) + 1)]
    period = loop * rate
    reference = None
    worst_onset, worst_cents, named = 0.0, 0.0, []
    for n, onset in enumerate(onsets):
        end = onsets[n + 1] if n + 1 < len(onsets) else len(mono)
        start = onset + int(0.05 * rate)
        segment = mono[start:min(end, onset + rate)]
        if len(segment) < rate // 4:
            failures.append('the note at %.3f s is too short to measure' % (onset / rate))
            continue
        window = [v * (0.5 - 0.5 * math.cos(2 * math.pi * i / (len(segment) - 1))) for i, v in enumerate(segment)]
        k = max(range(len(notes)), key=lambda k: spectrum_magnitude(window, rate, notes[k][1]))
        at, hz_expected = notes[k]
        hz = measure_pitch(segment, rate, hz_expected)
        cents = 1200 * math.log2(hz / hz_expected)
        worst_cents = max(worst_cents, abs(cents))
        named.append('%.1f Hz at %.4f s' % (hz_expected, onset / rate))
        if abs(cents) > cents_allowed:
            failures.append('the note at %.3f s sounds %.4f Hz, %+.2f cents from %.4f Hz' % (onset / rate, hz, cents, hz_expected))
        if reference is None:
            reference = onset - at * rate
        error = (onset - at * rate - reference + period / 2) % period - period / 2
        worst_onset = max(worst_onset, abs(error))
        if abs(error) > tolerance:
            failures.append('the note at %.3f s (%.1f Hz) starts %+.0f samples from its place in the sequence' % (onset / rate, hz_expected, error))
    figures = '%d notes (%s), onsets within %.0f samples (%.2f ms) of the sequence, pitches within %.2f cents' % (
        len(onsets), ', '.join(named), worst_onset, 1000 * worst_onset / rate, worst_cents)
    return figures, failures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('wav')
    parser.add_argument('--min-peak', type=float, default=-40.0)
    parser.add_argument('--pitch', type=float)
    parser.add_argument('--cents', type=float, default=1.0)
    parser.add_argument('--notes')
    parser.add_argument('--loop', type=float)
    parser.add_argument('--onset-error', type=float, default=512)
    args = parser.parse_args()
    notes = []
    if args.notes:
        try:
            notes = [tuple(float(x) for x in item.split(':')) for item in args.notes.split(',')]
        except ValueError:
            parser.error('--notes takes START:HZ[,START:HZ...]')
        if not args.loop or any(len(n) != 2 for n in notes):
            parser.error('--notes takes START:HZ[,START:HZ...] and needs --loop')

    try:
        rate, channels = read_wav(args.wav)
    except (OSError, ValueError) as e:
        print('%s: cannot read: %s' % (args.wav, e))
        return 1
    frames = len(channels[0]) if channels else 0
    if frames == 0:
        print('%s: no samples' % args.wav)
        return 1

    failures = []
    bad = sum(1 for ch in channels for v in ch if not math.isfinite(v))
    if bad:
        failures.append('%d samples are not finite' % bad)
    finite = [[v if math.isfinite(v) else 0.0 for v in ch] for ch in channels]
    peak = max(abs(v) for ch in finite for v in ch)
    peak_db = 20 * math.log10(peak) if peak > 0 else float('-inf')
    rms = math.sqrt(sum(v * v for ch in finite for v in ch) / (frames * len(finite)))
    if peak_db < args.min_peak:
        failures.append('silent: peak %.1f dBFS is below %.1f dBFS' % (peak_db, args.min_peak))
    figures = '%d Hz, %d channel(s), %.2f s, peak %.1f dBFS, rms %.4f' % (
        rate, len(channels), frames / rate, peak_db, rms)

    if args.pitch and not failures:
        mono = [sum(ch[i] for ch in finite) for i in range(frames)]
        loudest = max(abs(v) for v in mono)
        onset = next(i for i, v in enumerate(mono) if abs(v) >= 0.3 * loudest)
        start = onset + int(0.05 * rate)
        segment = mono[start:start + rate]
        if len(segment) < rate // 4:
            failures.append('the note is too short to measure (%d samples)' % len(segment))
        else:
            hz = measure_pitch(segment, rate, args.pitch)
            cents = 1200 * math.log2(hz / args.pitch)
            figures += ', pitch %.4f Hz (%+.2f cents from %.4f Hz, onset %.3f s)' % (
                hz, cents, args.pitch, onset / rate)
            if abs(cents) > args.cents:
                failures.append('pitch %.4f Hz is %+.2f cents from %.4f Hz (allowed %.2f)' % (
                    hz, cents, args.pitch, args.cents))

    if notes and not failures:
        mono = [sum(ch[i] for ch in finite) for i in range(frames)]
        note_figures, note_failures = check_notes(mono, rate, notes, args.loop, args.onset_error, args.cents)
        figures += ', ' + note_figures
        failures += note_failures

    print('%s: %s' % (args.wav, figures))
    for f in failures:
        print('%s: FAILED: %s' % (args.wav, f))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
