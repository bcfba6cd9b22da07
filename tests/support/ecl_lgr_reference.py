#!/usr/bin/python3
"""Prints, as JSON, what the independent reader opm.io.ecl (a test-time tool)
reads from a case with local grids: the main grid's size (opm's EGrid), the
arrays of each LGR ... ENDLGR block of the grid file, the init file and each
report step of the unified restart file, and the init arrays outside the
blocks. The blocks are told apart by the LGR and ENDLGR arrays around them."""
import json
import sys

from opm.io.ecl import EGrid, EclFile

NUMERIC = ("INTE", "REAL", "DOUB")


def type_name(t):
    return str(t).split(".")[-1].split(":")[0]


def split(listed, value):
    """The arrays outside the blocks and those of each block, by name."""
    main, local, current = {}, {}, None
    for index, (name, t, count) in enumerate(listed):
        if name == "LGR":
            current = value(index)[0].strip()
            local[current] = {}
        elif name in ("ENDLGR", "LGRSGONE"):
            current = None
        elif type_name(t) in NUMERIC:
            (local[current] if current else main)[name] = [float(v) for v in value(index)]
    return main, local


def main(base):
    out = {}
    grid = EGrid(base + ".EGRID")
    out["dims"] = list(grid.dimension)
    out["active"] = grid.active_cells
    egrid = EclFile(base + ".EGRID")
    _, out["gridLocal"] = split(egrid.arrays, lambda i: egrid[i])
    init = EclFile(base + ".INIT")
    out["initMain"], out["initLocal"] = split(init.arrays, lambda i: init[i])
    # ERst leaves the local grids' arrays out of a step's list: the file's
    # arrays are walked as a whole, a step from each SEQNUM on.
    rst = EclFile(base + ".UNRST")
    listed = rst.arrays
    starts = [i for i, a in enumerate(listed) if a[0] == "SEQNUM"] + [len(listed)]
    steps = []
    for s in range(len(starts) - 1):
        first = starts[s]
        _, local = split(listed[first:starts[s + 1]], lambda i: rst[first + i])
        steps.append({"seq": int(rst[first][0]), "local": local})
    out["steps"] = steps
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])
