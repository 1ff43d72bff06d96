#!/usr/bin/env python3
"""Puts the LV2 bundle's scale points into the parameters' own units.

The framework's LV2 wrapper (JUCE 7.0.5) writes each choice's and switch's scale points
as normalised values (0 .. 1) while it declares the parameter's range, its default and the
values it accepts in the parameter's own units (a choice of four runs 0 .. 3). A host
that offers the labelled choices would then send "A = 440 Hz  (modern)" as 0.667, which
the instrument reads as choice 1. This rewrites every scale point value v of a parameter
with minimum a and maximum b as a + v (b - a). Idempotent: a parameter whose scale points
already reach its maximum is left as it is.

    lv2-scale-points.py BUNDLE_DIR/dsp.ttl
"""
import re
import sys


def fix_block(block):
    if 'lv2:scalePoint' not in block:
        return block
    low = re.search(r'lv2:minimum\s+([-+0-9.eE]+)', block)
    high = re.search(r'lv2:maximum\s+([-+0-9.eE]+)', block)
    if not low or not high:
        return block
    a, b = float(low.group(1)), float(high.group(1))
    values = [float(v) for v in re.findall(r'rdf:value\s+([-+0-9.eE]+)', block)]
    if not values or (a == 0.0 and b == 1.0) or max(values) > 1.0 + 1e-6 or abs(max(values) - b) < 1e-6:
        return block

    def scaled(match):
        v = a + float(match.group(1)) * (b - a)
        nearest = round(v)
        if abs(v - nearest) < 1e-4:
            v = nearest
        return 'rdf:value %s' % ('%.6g' % v)

    return re.sub(r'rdf:value\s+([-+0-9.eE]+)', scaled, block)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    path = sys.argv[1]
    with open(path, encoding='utf-8') as f:
        text = f.read()
    # The wrapper writes one statement per paragraph.
    fixed = '\n\n'.join(fix_block(block) for block in text.split('\n\n'))
    if fixed != text:
        with open(path, 'w', encoding='utf-8') as f:
            f.write(fixed)


if __name__ == '__main__':
    main()
