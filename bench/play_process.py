#!/usr/bin/env python3
"""Whole-process playback against the XML parser on the same command file.

Writes a command file of COUNT viewer-setting commands (the records of
bench/data/viewer-settings.xml in turn, as bench_playback does), then runs, RUNS times each and
interleaved so that a change in the machine's load falls on both alike:

  play     `dovazodo play FILE --log LOG` (a fresh log every run; progress on
           stderr goes to a file, as a redirected run writes it)
  quiet    the same with stderr on /dev/null: what the progress line of
           every command costs when it goes to a file
  xmllint  `xmllint --noout --huge FILE` (parses the whole file)

and prints the medians of wall time, CPU time (user + system, which a
shared machine disturbs less) and peak resident memory (all from wait4 on
the child) and their ratios play / xmllint, with the load average.

    bench/play_process.py [--count 100000] [--runs 3] [--program build/bin/dovazodo]
                          [--baseline OTHER/bin/dovazodo]

With --baseline, another build's `dovazodo play` runs in the same rounds too
(for a before and after measured together).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# The four viewer settings that bench_playback repeats too.
SETTINGS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "viewer-settings.xml")


def write_command_file(path, count):
    """The settings file with its records repeated in turn to COUNT records."""
    with open(SETTINGS, encoding="ascii") as settings:
        text = settings.read()
    first, end = text.index("<Command>"), text.rindex("</Command>") + len("</Command>\n")
    records = [r + "</Command>\n" for r in text[first:end].split("</Command>\n") if r]
    with open(path, "w", encoding="ascii") as out:
        out.write(text[:first])
        for i in range(count):
            out.write(records[i % len(records)])
        out.write(text[end:])


def measure(args, stderr_path):
    """Wall seconds, peak RSS in MB and CPU seconds of one run; fails on a non-zero exit."""
    with open(os.devnull, "wb") as null, open(stderr_path or os.devnull, "wb") as err:
        start = time.perf_counter()
        child = subprocess.Popen(args, stdout=null, stderr=err)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"{args[0]} failed with status {child.returncode}; see {stderr_path}")
    return wall, usage.ru_maxrss / 1024.0, usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--count", type=int, default=100000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--program", default="build/bin/dovazodo")
    parser.add_argument("--baseline", help="another dovazodo build to run in the same rounds")
    options = parser.parse_args()
    program = os.path.abspath(options.program)
    xmllint = shutil.which("xmllint")
    if not xmllint:
        sys.exit("xmllint is not installed (Debian package libxml2-utils)")

    work = tempfile.mkdtemp(prefix="dovazodo-play-")
    try:
        commands = os.path.join(work, "play.xml")
        write_command_file(commands, options.count)
        play, quiet, lint, base = [], [], [], []
        for run in range(options.runs):
            if options.baseline:
                log = os.path.join(work, f"base{run}.xml")
                base.append(measure([os.path.abspath(options.baseline), "play", commands, "--log", log],
                                    os.path.join(work, "base.err")))
            log = os.path.join(work, f"log{run}.xml")
            play.append(measure([program, "play", commands, "--log", log], os.path.join(work, "play.err")))
            os.remove(log)
            quiet.append(measure([program, "play", commands, "--log", log], None))
            lint.append(measure([xmllint, "--noout", "--huge", commands], os.path.join(work, "lint.err")))
            print(f"run {run}: play {play[-1][0]:.3f} s {play[-1][1]:.1f} MB, quiet {quiet[-1][0]:.3f} s, "
                  f"xmllint {lint[-1][0]:.3f} s {lint[-1][1]:.1f} MB", file=sys.stderr)
        play_time = statistics.median(r[0] for r in play)
        play_memory = statistics.median(r[1] for r in play)
        play_cpu = statistics.median(r[2] for r in play)
        quiet_time = statistics.median(r[0] for r in quiet)
        quiet_cpu = statistics.median(r[2] for r in quiet)
        lint_time = statistics.median(r[0] for r in lint)
        lint_memory = statistics.median(r[1] for r in lint)
        lint_cpu = statistics.median(r[2] for r in lint)
        size = os.path.getsize(commands) / 1e6
        print(f"commands: {options.count} ({size:.1f} MB), medians of {options.runs} runs, "
              f"load average {os.getloadavg()[0]:.2f}")
        print(f"dovazodo play:  {play_time:.3f} s ({play_cpu:.3f} s CPU), {play_memory:.1f} MB peak")
        print(f"  progress on /dev/null: {quiet_time:.3f} s ({quiet_cpu:.3f} s CPU)")
        print(f"xmllint --noout: {lint_time:.3f} s ({lint_cpu:.3f} s CPU), {lint_memory:.1f} MB peak")
        if base:
            base_time = statistics.median(r[0] for r in base)
            base_cpu = statistics.median(r[2] for r in base)
            base_memory = statistics.median(r[1] for r in base)
            print(f"baseline play:  {base_time:.3f} s ({base_cpu:.3f} s CPU), {base_memory:.1f} MB peak; "
                  f"ratio to xmllint: time {base_time / lint_time:.2f}x (CPU {base_cpu / lint_cpu:.2f}x), "
                  f"memory {base_memory / lint_memory:.2f}x")
        print(f"ratio play / xmllint: time {play_time / lint_time:.2f}x (CPU {play_cpu / lint_cpu:.2f}x), "
              f"memory {play_memory / lint_memory:.2f}x; progress on /dev/null: time {quiet_time / lint_time:.2f}x "
              f"(CPU {quiet_cpu / lint_cpu:.2f}x)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
