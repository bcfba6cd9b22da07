#!/usr/bin/python3
"""Writes tests/data/ecl/tinylgr: the tiny case flow wrote (flow writes no
local grids) with a local grid FINE of 4 x 4 x 1 cells refining the host
cells I 2-3, J 2-3, K 1 (1-based) two by two, in the layout of real runs: its
block after the main grid in the grid file with its non-neighbour
connections (within it, and to the main grid's cells west of it), its block
in the init file before the main grid's region arrays (PORO, PERMX, the
connections' TRANNNC and TRANGL) and its block in every report step after
the main grid's solution (PRESSURE, SWAT). Written with opm.io.ecl's writer
(python3-opm-common, a test-time tool)."""
import os
import sys

import numpy as np
from opm.io.ecl import EclFile, EclOutput

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "ecl")
NX, NY = 5, 5
LOCAL = (4, 4, 1)


def copy(source, out, index, name, kind):
    if kind == "MESS":
        out.write_message(name)
    elif kind == "CHAR":
        out.write(name, [str(v) for v in source[index]])
    else:
        out.write(name, np.asarray(source[index]))


def kind_of(t):
    return str(t).split(".")[-1].split(":")[0]


def local_head(intehead):
    head = np.array(intehead, dtype=np.int32)
    head[8], head[9], head[10], head[11] = LOCAL[0], LOCAL[1], LOCAL[2], 16
    return head


def main():
    base = os.path.join(ROOT, "tiny", "TINY553")
    target = os.path.join(ROOT, "tinylgr")
    os.makedirs(target, exist_ok=True)
    for ext in ("EGRID", "INIT", "UNRST"):
        source = EclFile(base + "." + ext)
        out = EclOutput(os.path.join(target, "TINYLGR." + ext))
        coord = zcorn = intehead = None
        for index, (name, t, _) in enumerate(source.arrays):
            kind = kind_of(t)
            if name == "COORD":
                coord = np.asarray(source[index], dtype=np.float32)
            if name == "ZCORN":
                zcorn = np.asarray(source[index], dtype=np.float32)
            if name == "INTEHEAD":
                intehead = source[index]
            before = ext == "INIT" and name == "TABDIMS"
            if before:
                out.write("LGR", ["FINE", ""])
                out.write("LGRHEADI", np.zeros(45, dtype=np.int32))
                out.write("INTEHEAD", local_head(intehead))
                out.write("PORO", np.array([0.1 + 0.01 * n for n in range(16)], dtype=np.float32))
                out.write("PERMX", np.array([500.0 + 5.0 * n for n in range(16)], dtype=np.float32))
                out.write("TRANNNC", np.array([0.5, 1.5, 2.5], dtype=np.float64))
                out.write("TRANGL", np.array([10.0, 20.0, 30.0, 40.0], dtype=np.float64))
                out.write_message("ENDLGR")
            copy(source, out, index, name, kind)
            if ext == "EGRID" and name == "ENDGRID":
                # The host cells' pillars and depths, split in two each way.
                pillar = coord[6 * (1 + 1 * (NX + 1)):]
                top, bottom = zcorn[2 + 2 * NX * 2], zcorn[2 + 2 * NX * (2 + 2 * NY * 1)]
                local_coord = []
                for b in range(LOCAL[1] + 1):
                    for c in range(LOCAL[0] + 1):
                        local_coord += [pillar[0] + 50 * c, pillar[1] + 50 * b, pillar[2],
                                        pillar[3] + 50 * c, pillar[4] + 50 * b, pillar[5]]
                host = [1 + (1 + li // 2) + (1 + lj // 2) * NX for lj in range(LOCAL[1]) for li in range(LOCAL[0])]
                out.write("LGR", ["FINE", ""])
                out.write("GRIDHEAD", np.array([1, LOCAL[0], LOCAL[1], LOCAL[2]] + [0] * 6, dtype=np.int32))
                out.write("COORD", np.array(local_coord, dtype=np.float32))
                out.write("ZCORN", np.array([top] * 64 + [bottom] * 64, dtype=np.float32))
                out.write("ACTNUM", np.ones(16, dtype=np.int32))
                out.write("HOSTNUM", np.array(host, dtype=np.int32))
                out.write("ENDGRID", np.zeros(0, dtype=np.int32))
                out.write("NNCHEAD", np.array([3, 1] + [0] * 8, dtype=np.int32))
                out.write("NNC1", np.array([1, 2, 3], dtype=np.int32))
                out.write("NNC2", np.array([6, 7, 8], dtype=np.int32))
                out.write("NNCL", np.array([1, 5, 9, 13], dtype=np.int32))
                out.write("NNCG", np.array([6, 6, 11, 11], dtype=np.int32))
                out.write_message("ENDLGR")
            if ext == "UNRST" and name == "ENDSOL":
                step = int(intehead[64]) + int(intehead[66]) % 7
                out.write("LGR", ["FINE", ""])
                out.write("LGRHEADI", np.zeros(45, dtype=np.int32))
                out.write("INTEHEAD", local_head(intehead))
                out.write_message("STARTSOL")
                out.write("PRESSURE", np.array([150.0 + step + 0.5 * n for n in range(16)], dtype=np.float32))
                out.write("SWAT", np.array([0.2 + 0.01 * n for n in range(16)], dtype=np.float32))
                out.write_message("ENDSOL")
                out.write_message("ENDLGR")
    return 0


if __name__ == "__main__":
    sys.exit(main())
