#!/usr/bin/env python3
"""How `dovazodo play` scales with the size of the model.

For each size, `dovazodo sample` writes a synthetic reservoir (two recurrent
steps, five wells) and this script cuts three command files out of its
sample.xml:

  start-up  one viewer setting, no model: the fixed cost of a play
  import    the leading import commands (grid and static properties,
            recurrent properties and wells, test profiles)
  play      the same imports and the model added to the viewer

Each run is its own process: `dovazodo play` on each file, and on the
start-up and play files once more with `--snapshot` (1600x1200 by default).
Every run is measured RUNS times (five times as often below 1e6 cells, where
a run takes milliseconds and one disturbance moves a median of a few), the
repetitions of a size interleaved so
that a change in the machine's load falls on every kind alike, and the
medians are kept: wall time, CPU time (user + system) and peak resident
memory (all three from wait4 on the child).

The per-cell figures are the CPU time of a run, which a shared machine
disturbs far less than its wall time, less that of the same run without a
model, divided by the grid's total cell count: import = import - start-up,
play = play - start-up, snapshot = snapshot of play - snapshot of start-up
(so the fixed cost of drawing and writing an empty picture of that size is
left out). Memory per cell is the peak above the peak of the same run
without a model. Each per-cell figure is also given as a ratio to the same
figure of the smallest size; a column that stays flat from one size to the
next scales linearly there. Prints Markdown tables on stdout and every
single run on stderr.

    bench/scaling.py [--sizes 1e4,1e5,1e6,1e7] [--runs 5] [--program build/bin/dovazodo]

A size whose peak memory, extrapolated linearly from the size before it,
would not fit into three quarters of the memory available now
(MemAvailable) is skipped, and the output says so.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# NX x NY x NZ per size: the same footprint shape (NX:NY = 5:4), so that a
# larger size is the same kind of reservoir with more cells.
SHAPES = {
    10_000: (25, 20, 20),
    100_000: (50, 40, 50),
    1_000_000: (125, 100, 80),
    10_000_000: (250, 200, 200),
}
IMPORTS = (b"ktCommandImportGridInit", b"ktCommandImportRecurWell", b"ktCommandImportTestWell")
SHOW = b"ktCommandAddModelToView"
KINDS = ("start-up", "blank", "import", "play", "snapshot")  # blank: the start-up file with --snapshot
ACTIVE = re.compile("非零空隙体积单元个数=([0-9]+)")


def parse_size(text):
    value = int(float(text))
    if value not in SHAPES:
        raise argparse.ArgumentTypeError(f"size {text}: one of {', '.join(exponent(s) for s in SHAPES)}")
    return value


def command_files(sample_xml, folder):
    """Writes start-up.xml, import.xml and play.xml from the sample's command file."""
    data = open(sample_xml, "rb").read()
    head, _, rest = data.partition(b"<Command>")
    blocks = [b"<Command>" + part.split(b"</Command>")[0] + b"</Command>\n" for part in rest.split(b"<Command>")]
    names = [re.search(rb"<commandname>(.*?)</commandname>", b).group(1) for b in blocks]
    # The session's leading imports, up to the first time the model is shown.
    count = 0
    while count < len(names) and names[count] in IMPORTS:
        count += 1
    if count == 0 or count >= len(names) or names[count] != SHOW:
        sys.exit(f"scaling: {sample_xml}: does not start with imports followed by {SHOW.decode()}")
    startup = (b"<Command>\n<commandname>ktCommandViewerSet</commandname>\n"
               b"<id_pair>ViewerID | View1</id_pair>\n<prop_pair>Perspective | true</prop_pair>\n</Command>\n")
    files = {
        "start-up": [startup],
        "import": blocks[:count],
        "play": blocks[:count + 1],
    }
    paths = {}
    for kind, commands in files.items():
        paths[kind] = os.path.join(folder, kind + ".xml")
        with open(paths[kind], "wb") as f:
            f.write(head + b"".join(commands) + b"</CommandLogFile>\n")
    return paths


def run_child(argv, cwd):
    """Runs argv in cwd with stdout and stderr into a file; returns (wall s, CPU s, peak RSS bytes, output).

    Forked and reaped here with wait4, which hands back the child's own rusage.
    Linux carries the parent's peak over into the child's across fork and
    exec, so the peak of this script (about 13 MiB) is a floor under every
    figure; a play without a model peaks at 14.6 MiB on its own (from a shell).
    """
    out_fd, out_path = tempfile.mkstemp(dir=cwd, suffix=".out")
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        try:
            os.chdir(cwd)
            os.dup2(out_fd, 1)
            os.dup2(out_fd, 2)
            os.execv(argv[0], argv)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    cpu = usage.ru_utime + usage.ru_stime
    os.close(out_fd)
    with open(out_path, encoding="utf-8", errors="replace") as f:
        out = f.read()
    os.remove(out_path)
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"scaling: {' '.join(argv)} exited {code}:\n{out}")
    return wall, cpu, usage.ru_maxrss * 1024, out


def mem_available():
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemAvailable:"):
                return int(line.split()[1]) * 1024
    return 0


def measure(args, cells, folder):
    nx, ny, nz = SHAPES[cells]
    sample = os.path.join(folder, "sample")
    subprocess.run([args.program, "sample", sample, "--nx", str(nx), "--ny", str(ny), "--nz", str(nz),
                    "--steps", str(args.steps), "--wells", str(args.wells)],
                   check=True, stdout=subprocess.DEVNULL)
    paths = command_files(os.path.join(sample, "sample.xml"), folder)
    picture = os.path.join(folder, "snapshot.png")
    log = os.path.join(folder, "log.xml")
    argv = {
        "start-up": [args.program, "play", paths["start-up"], "--log", log],
        "blank": [args.program, "play", paths["start-up"], "--log", log, "--snapshot", picture, "--size", args.size],
        "import": [args.program, "play", paths["import"], "--log", log],
        "play": [args.program, "play", paths["play"], "--log", log],
        "snapshot": [args.program, "play", paths["play"], "--log", log, "--snapshot", picture, "--size", args.size],
    }
    samples = {kind: [] for kind in KINDS}
    active = None
    for repetition in range(runs_at(args, cells)):
        for kind in KINDS:
            for stale in (log, picture):
                if os.path.exists(stale):
                    os.remove(stale)
            wall, cpu, rss, out = run_child(argv[kind], folder)
            if kind in ("blank", "snapshot") and not os.path.getsize(picture):
                sys.exit(f"scaling: {picture}: empty picture")
            if kind == "import":
                found = ACTIVE.search(out)
                if not found:
                    sys.exit(f"scaling: the import of {cells} cells reported no active cell count:\n{out}")
                active = int(found.group(1))
            print(f"{cells:>9} {kind:<9} run {repetition + 1}: wall {wall:8.3f} s  CPU {cpu:8.3f} s"
                  f"  peak {rss / 2**20:9.1f} MiB", file=sys.stderr, flush=True)
            samples[kind].append((wall, cpu, rss))
    shutil.rmtree(sample)
    medians = {kind: tuple(statistics.median(run[i] for run in v) for i in range(3)) for kind, v in samples.items()}
    return {"shape": (nx, ny, nz), "active": active, "medians": medians}


def runs_at(args, cells):
    return args.runs * (5 if cells < 1_000_000 else 1)


def exponent(cells):
    return f"1e{len(str(cells)) - 1}"


def ratio(value, base):
    return f"{value / base:.2f}" if base > 0 else "–"


WALL, CPU, RSS = range(3)


BASELINE = {"import": "start-up", "play": "start-up", "snapshot": "blank"}


def net(m, stage, figure):
    """CPU seconds or peak bytes of the stage's run above its run without a model."""
    return m[stage][figure] - m[BASELINE[stage]][figure]


def report(rows, args):
    sizes = list(rows)
    first = rows[sizes[0]]
    m0 = first["medians"]
    stages = ("import", "play", "snapshot")
    print(f"Medians of {args.runs} runs ({runs_at(args, sizes[0])} below 1e6 cells); snapshot {args.size}; "
          f"load average {args.load[0]:.0f} at the start, "
          f"{os.getloadavg()[0]:.0f} at the end, on {os.cpu_count()} cores. Without a model: a play takes "
          f"{m0['start-up'][WALL] * 1000:.0f} ms ({m0['start-up'][CPU] * 1000:.0f} ms CPU) and "
          f"{m0['start-up'][RSS] / 2**20:.0f} MiB, its snapshot {m0['blank'][WALL] * 1000:.0f} ms "
          f"({m0['blank'][CPU] * 1000:.0f} ms CPU) and {m0['blank'][RSS] / 2**20:.0f} MiB.\n")
    print("| cells | NX×NY×NZ (active) | wall s: import / play / snapshot | "
          "import µs/cell | × | play µs/cell | × | snapshot µs/cell | × |")
    print("|---|---|---|---|---|---|---|---|---|")
    for cells in sizes:
        row, m = rows[cells], rows[cells]["medians"]
        nx, ny, nz = row["shape"]
        line = [exponent(cells), f"{nx}×{ny}×{nz} ({row['active']:,})".replace(",", " "),
                " / ".join(f"{m[kind][WALL]:.2f}" for kind in stages)]
        for stage in stages:
            per_cell = net(m, stage, CPU) * 1e6 / cells
            line += [f"{per_cell:.3f}", ratio(per_cell, net(m0, stage, CPU) * 1e6 / sizes[0])]
        print("| " + " | ".join(line) + " |")
    print()
    print("| cells | peak MiB: import / play / snapshot | import B/cell | × | play B/cell | × | snapshot B/cell | × |")
    print("|---|---|---|---|---|---|---|---|")
    for cells in sizes:
        m = rows[cells]["medians"]
        line = [exponent(cells), " / ".join(f"{m[kind][RSS] / 2**20:.0f}" for kind in stages)]
        for stage in stages:
            per_cell = net(m, stage, RSS) / cells
            line += [f"{per_cell:.0f}", ratio(per_cell, net(m0, stage, RSS) / sizes[0])]
        print("| " + " | ".join(line) + " |")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", default=os.path.join(here, "..", "build", "bin", "dovazodo"))
    parser.add_argument("--sizes", default="1e4,1e5,1e6,1e7",
                        type=lambda text: [parse_size(s) for s in text.split(",")])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--steps", type=int, default=2)
    parser.add_argument("--wells", type=int, default=5)
    parser.add_argument("--size", default="1600x1200", help="snapshot size WxH")
    parser.add_argument("--work", help="folder for the models (default: a new temporary folder, removed)")
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    if not os.access(args.program, os.X_OK):
        sys.exit(f"scaling: {args.program}: no such program (build first)")
    if args.runs < 1:
        sys.exit("scaling: --runs must be at least 1")
    args.load = os.getloadavg()
    work = args.work or tempfile.mkdtemp(prefix="dovazodo-scaling-")
    os.makedirs(work, exist_ok=True)
    rows = {}
    previous = None
    try:
        for cells in sorted(args.sizes):
            if previous:
                peak = max(run[RSS] for run in rows[previous]["medians"].values())
                need = peak * cells / previous
                available = mem_available() * 3 // 4
                if need > available:
                    print(f"scaling: {exponent(cells)} cells skipped: about {need / 2**30:.1f} GiB needed, "
                          f"{available / 2**30:.1f} GiB to spare", file=sys.stderr)
                    continue
            folder = os.path.join(work, exponent(cells))
            os.makedirs(folder, exist_ok=True)
            rows[cells] = measure(args, cells, folder)
            rows[cells]["cells"] = cells
            previous = cells
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)
    if rows:
        report(rows, args)


if __name__ == "__main__":
    main()
