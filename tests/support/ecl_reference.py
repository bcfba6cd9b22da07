#!/usr/bin/python3
"""Prints, as JSON, what the independent reader opm.io.ecl (Debian's
python3-opm-common, a test-time tool) reads from a simulator case: the grid,
the init arrays, and per report step the date, the solution arrays and the
well tables. The import tests compare the project's import with it."""
import json
import os
import sys

from opm.io.ecl import EGrid, EclFile, ERst

PER_CELL_TYPES = ("INTE", "REAL", "DOUB")


def type_name(t):
    return str(t).split(".")[-1].split(":")[0]


def main(base):
    out = {}
    # A case with formatted output has the same files with an F before the
    # extension.
    f = "F" if os.path.exists(base + ".FEGRID") else ""
    egrid = EclFile(base + "." + f + "EGRID")
    grid = EGrid(base + "." + f + "EGRID")
    nx, ny, nz = grid.dimension
    total = nx * ny * nz
    out["dims"] = [nx, ny, nz]
    out["active"] = grid.active_cells
    out["actnum"] = [int(v) for v in egrid["ACTNUM"]] if "ACTNUM" in [a[0] for a in egrid.arrays] else None
    out["coord"] = [float(v) for v in egrid["COORD"]]
    out["zcorn"] = [float(v) for v in egrid["ZCORN"]]
    names = [a[0] for a in egrid.arrays]
    out["mapaxes"] = [float(v) for v in egrid["MAPAXES"]] if "MAPAXES" in names else []
    out["nnc1"] = [int(v) for v in egrid["NNC1"]] if "NNC1" in names else []
    out["nnc2"] = [int(v) for v in egrid["NNC2"]] if "NNC2" in names else []
    out["gridunit"] = [s.strip() for s in egrid["GRIDUNIT"]] if "GRIDUNIT" in names else []
    corners = {}
    for a in sorted({0, grid.active_cells // 3, grid.active_cells // 2, grid.active_cells - 1}):
        i, j, k = grid.ijk_from_active_index(a)
        x, y, z = grid.xyz_from_active_index(a)
        corners[str(i + j * nx + k * nx * ny)] = [[float(x[c]), float(y[c]), float(z[c])] for c in range(8)]
    out["corners"] = corners

    init = EclFile(base + "." + f + "INIT")
    head = init["INTEHEAD"]
    out["unitSystem"] = int(head[2])
    out["startDate"] = [int(head[66]), int(head[65]), int(head[64])]
    arrays = {}
    for name, t, count in init.arrays:
        if type_name(t) in PER_CELL_TYPES and count in (grid.active_cells, total) and name not in (
                "INTEHEAD", "TABDIMS", "TAB", "DOUBHEAD"):
            arrays[name] = {"type": type_name(t), "values": [float(v) for v in init[name]]}
    out["init"] = arrays
    out["trannnc"] = [float(v) for v in init["TRANNNC"]] if "TRANNNC" in [a[0] for a in init.arrays] else []

    rst = ERst(base + "." + f + "UNRST")
    steps = []
    for seq in rst.report_steps:
        rst.load_report_step(seq)
        listed = rst.arrays(seq)
        h = rst["INTEHEAD", seq]
        step = {"seq": seq, "date": [int(h[66]), int(h[65]), int(h[64])]}
        inside, solution = False, {}
        for name, t, count in listed:
            if name == "STARTSOL":
                inside = True
            elif name == "ENDSOL":
                inside = False
            elif inside and count == grid.active_cells and type_name(t) in PER_CELL_TYPES:
                solution[name] = [float(v) for v in rst[name, seq]]
        step["solution"] = solution
        wells = {"count": int(h[16]), "maxConnections": int(h[17]), "iwelWidth": int(h[24]),
                 "xwelWidth": int(h[26]), "zwelWidth": int(h[27]), "iconWidth": int(h[32])}
        present = [a[0] for a in listed]
        for key in ("IWEL", "ICON"):
            wells[key] = [int(v) for v in rst[key, seq]] if key in present else []
        wells["XWEL"] = [float(v) for v in rst["XWEL", seq]] if "XWEL" in present else []
        wells["ZWEL"] = [s.strip() for s in rst["ZWEL", seq]] if "ZWEL" in present else []
        step["wells"] = wells
        steps.append(step)
    out["steps"] = steps
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])
