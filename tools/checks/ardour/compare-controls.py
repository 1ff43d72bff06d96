#!/usr/bin/env python3
"""Compares the controls check's tables (controls-session.lua's "control|..." lines).

    compare-controls.py DEFAULTS SET REOPENED

DEFAULTS: as a new session shows the controls; SET: just after the check set them;
REOPENED: after the session was saved and opened again in a fresh process. Every control
(but the free-wheeling one) must read back after reopening what was set, and differ from
its default; the report counts the kinds the host shows (toggles, enumerations with their
labels, whole numbers, continuous). Exits 1 on any difference.
"""
import sys

FREE_WHEELING = "Free wheeling"


def read(path):
    controls = []
    for line in open(path):
        if not line.startswith("control|"):
            continue
        _, n, label, value, lower, upper, toggled, enumeration, integer, points = line.rstrip("\n").split("|", 9)
        controls.append({
            "label": label, "value": float(value), "lower": float(lower), "upper": float(upper),
            "toggled": toggled == "true", "enumeration": enumeration == "true", "integer": integer == "true",
            "points": [p.rsplit("=", 1)[0] for p in points.split("\t") if p],
        })
    return [c for c in controls if c["label"] != FREE_WHEELING]


def kind(c):
    if c["toggled"]:
        return "toggle"
    if c["enumeration"] and c["points"]:
        return "enumeration"
    return "integer" if c["integer"] else "continuous"


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    defaults, set_, reopened = (read(p) for p in argv)
    problems = []
    if not reopened:
        problems.append("the host shows no controls")
    if [c["label"] for c in defaults] != [c["label"] for c in reopened] or len(set_) != len(reopened):
        problems.append("the controls differ between the steps")
    for d, s, r in zip(defaults, set_, reopened):
        tolerance = 1e-5 * max(1.0, r["upper"] - r["lower"])
        if abs(s["value"] - d["value"]) <= tolerance:
            problems.append("%s: the check could not move it from its default %g" % (r["label"], d["value"]))
        if abs(r["value"] - s["value"]) > tolerance:
            problems.append("%s: set to %g, reads %g after reopening" % (r["label"], s["value"], r["value"]))
    counts = {}
    for c in reopened:
        counts.setdefault(kind(c), []).append(c["label"])
    for k in ("toggle", "enumeration", "integer", "continuous"):
        print("%-12s %2d: %s" % (k, len(counts.get(k, [])), ", ".join(counts.get(k, []))))
    for c in reopened:
        if kind(c) == "enumeration":
            print("  %s: %s" % (c["label"], " | ".join(c["points"])))
    for p in problems:
        print("  " + p)
    print("%d controls read back what was set after reopening, as %s" %
          (len(reopened), ", ".join("%d %s" % (len(v), k) for k, v in counts.items()))
          if not problems else "%d problems" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
