#!/usr/bin/python3
"""Prints, as JSON, the statistics of one vector over the realisations given
(their SMSPEC files), computed with opm.io.ecl and numpy (test-time tools):
at every time any realisation has, each realisation's value interpolated
linearly (numpy.interp) where the time lies within its own steps; mean and
the percentiles, P10 being the value 10% of the realisations exceed."""
import json
import sys

import numpy
from opm.io.ecl import ESmry


def main(key, smspecs):
    runs = []
    for smspec in smspecs:
        smry = ESmry(smspec)
        runs.append((numpy.array(smry["TIME"], dtype=float), numpy.array(smry[key], dtype=float)))
    times = sorted(set(float(t) for days, _ in runs for t in days))
    out = {"days": times, "mean": [], "p10": [], "p50": [], "p90": [], "count": []}
    for t in times:
        at = [float(numpy.interp(t, days, values)) for days, values in runs if days[0] <= t <= days[-1]]
        out["count"].append(len(at))
        out["mean"].append(float(numpy.mean(at)))
        out["p10"].append(float(numpy.percentile(at, 90)))
        out["p50"].append(float(numpy.percentile(at, 50)))
        out["p90"].append(float(numpy.percentile(at, 10)))
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
