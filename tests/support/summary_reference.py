#!/usr/bin/python3
"""Prints, as JSON, what the independent reader opm.io.ecl (Debian's
python3-opm-common, a test-time tool) reads from a case's summary files:
the start date, every vector's key and all its values, a restart run with
its base run's steps first. The summary tests compare the reader with it."""
import json
import math
import sys

from opm.io.ecl import ESmry


def main(smspec):
    smry = ESmry(smspec, load_base_run=True)
    start = smry.start_date
    out = {
        "start": [start.year, start.month, start.day, start.hour, start.minute],
        "values": {},
    }
    for key in smry.keys():
        out["values"][key] = [None if math.isnan(v) else float(v) for v in smry[key]]
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])
