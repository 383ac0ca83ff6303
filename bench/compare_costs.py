#!/usr/bin/env python3
"""Compares the daily costs printed by analytics-bench with a corpus manifest's reference.

    TZ=UTC analytics-bench --home DIR > out.json
    compare_costs.py DIR/.claude/corpus-manifest.json out.json

The logs are split at LF only, so the manifest's "reference_newline_split" is the truth.
Tokens must match exactly, dollars to the manifest's 6 decimals. Exit status 1 on any
difference.
"""

import json
import sys


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    with open(argv[1], encoding="utf-8") as fh:
        reference = json.load(fh)["reference_newline_split"]["per_utc_day"]
    with open(argv[2], encoding="utf-8") as fh:
        measured = {d["date"]: d for d in json.load(fh)["daily_costs"]}

    problems = []
    for day in sorted(set(reference) | set(measured)):
        ref, got = reference.get(day), measured.get(day)
        if ref is None or got is None:
            problems.append("%s: only in %s" % (day, "the bench" if ref is None else "the reference"))
            continue
        for ref_key, got_key in (("input", "input"), ("output", "output"), ("cw", "cacheWrite"), ("cr", "cacheRead")):
            if ref[ref_key] != got[got_key]:
                problems.append("%s: %s %d != reference %d" % (day, got_key, got[got_key], ref[ref_key]))
        if abs(ref["cost"] - got["totalCost"]) > 5e-6 + 1e-12 * abs(ref["cost"]):
            problems.append("%s: cost %.6f != reference %.6f" % (day, got["totalCost"], ref["cost"]))

    total_ref = sum(d["cost"] for d in reference.values())
    total_got = sum(d["totalCost"] for d in measured.values())
    print("days: %d reference, %d measured; total $%.6f reference, $%.6f measured"
          % (len(reference), len(measured), total_ref, total_got))
    for p in problems:
        print("MISMATCH " + p)
    print("OK" if not problems else "%d mismatches" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
