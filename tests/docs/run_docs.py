"""Runs every ```sh block of the given Markdown files as written, from a
scratch folder that looks like the root of the tree (its entries linked,
`build` the build tree), in the order of the files. A block that starts with
`flow` (or with the comment `# with flow`) runs where flow is installed; ```sh ci blocks (they build the tree)
are left to .ci/run; a block that starts `dovazodo serve` must come up
(print its address, serve its page) and stop cleanly on SIGINT. With --picture GOT=WANT the
picture a block drew (GOT: FILE.md/PATH) must look like the committed one (the same size, and
on a 32 x 24 grid of averaged colours no cell further than a tolerance).

usage: run_docs.py SOURCE BUILD SCRATCH [--picture GOT=WANT] FILE.md...
"""
import http.cookiejar
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import urllib.request
import zlib

BLOCK = re.compile(r"^```(sh(?: ci)?)\n(.*?)^```\n", re.S | re.M)


def blocks(path):
    with open(path, encoding="utf-8") as doc:
        return [(m.group(1), m.group(2)) for m in BLOCK.finditer(doc.read())]


def png_pixels(path):
    """(width, height, rows of RGB bytes) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    pos, idat, width = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                raise ValueError(f"{path}: only 8-bit RGB(A) pictures are compared")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride, rows, previous = zlib.decompress(idat), width * channels, [], bytearray(width * channels)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up, corner = previous[x], previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(bytes(line[i] for i in range(stride) if i % channels < 3) if channels == 4 else bytes(line))
        previous = line
    return width, height, rows


def coarse(path, cols=32, lines=24):
    width, height, rows = png_pixels(path)
    grid = []
    for gy in range(lines):
        for gx in range(cols):
            total, count = [0, 0, 0], 0
            for y in range(gy * height // lines, (gy + 1) * height // lines, 4):
                row = rows[y]
                for x in range(gx * width // cols, (gx + 1) * width // cols, 4):
                    for c in range(3):
                        total[c] += row[3 * x + c]
                    count += 1
            grid.append([t / max(count, 1) for t in total])
    return (width, height), grid


def same_picture(got, want, tolerance=40.0):
    (size_got, grid_got), (size_want, grid_want) = coarse(got), coarse(want)
    if size_got != size_want:
        return f"{got} is {size_got}, {want} is {size_want}"
    worst = max(max(abs(a - b) for a, b in zip(g, w)) for g, w in zip(grid_got, grid_want))
    if worst > tolerance:
        return f"{got} differs from {want}: a 1/32 x 1/24 cell's mean colour differs by {worst:.0f} of 255"
    return None


def serve(block, scratch):
    command = block.strip()
    # The session's own folder (its log) goes into the scratch folder, not /tmp.
    temporary = os.path.join(scratch, "tmp")
    os.makedirs(temporary, exist_ok=True)
    server = subprocess.Popen(["sh", "-c", "exec " + command], cwd=scratch, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, env={**os.environ, "TMPDIR": temporary})
    line = server.stdout.readline()
    match = re.search(r"serving (http://\S+)", line)
    if not match:
        server.kill()
        return f"{command}: did not come up: {line!r} {server.stderr.read()[-2000:]}"
    # The page as a browser loads it: it serves, and it is then past setting
    # up, Ctrl-C included.
    opener = urllib.request.build_opener(urllib.request.HTTPCookieProcessor(http.cookiejar.CookieJar()))
    try:
        page = opener.open(match.group(1), timeout=60).read()
    except OSError as error:
        server.kill()
        return f"{command}: the page did not load: {error}"
    if b"<html" not in page.lower():
        server.kill()
        return f"{command}: the page is not HTML"
    server.send_signal(signal.SIGINT)
    try:
        status = server.wait(timeout=60)
    except subprocess.TimeoutExpired:
        server.kill()
        return f"{command}: did not stop on SIGINT"
    return None if status == 0 else f"{command}: exit status {status} after SIGINT"


def tree_entries(source):
    """The root's entries but the build folders, .git and what git ignores
    (a CommandFile.xml left by a run there would be linked and written to)."""
    entries = [e for e in os.listdir(source) if not e.startswith("build") and e != ".git"]
    ignored = subprocess.run(["git", "-C", source, "check-ignore", "--", *entries], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True)
    skipped = set(ignored.stdout.split()) if ignored.returncode in (0, 1) else set()
    return [e for e in entries if e not in skipped]


def main(argv):
    source, build, scratch = argv[1:4]
    pictures, files = [], []
    args = argv[4:]
    while args:
        if args[0] == "--picture":
            pictures.append(args[1].split("=", 1))
            args = args[2:]
        else:
            files.append(args.pop(0))
    shutil.rmtree(scratch, ignore_errors=True)
    have_flow = shutil.which("flow") is not None
    failures = []
    root = scratch
    for name in files:
        # Each file from a root of its own, as a reader would start it.
        scratch = os.path.join(root, os.path.basename(name))
        os.makedirs(scratch)
        for entry in tree_entries(source):
            os.symlink(os.path.join(source, entry), os.path.join(scratch, entry))
        os.symlink(build, os.path.join(scratch, "build"))
        for kind, block in blocks(os.path.join(source, name)):
            first = block.strip().splitlines()[0]
            if kind == "sh ci":
                print(f"{name}: left to .ci/run: {first}")
                continue
            if (first.startswith("flow ") or first.startswith("# with flow")) and not have_flow:
                print(f"{name}: flow is not installed, not run: {first}")
                continue
            print(f"{name}: {first}", flush=True)
            if re.match(r"\S*dovazodo serve ", first):
                problem = serve(block, scratch)
                if problem:
                    failures.append(f"{name}: {problem}")
                continue
            done = subprocess.run(["sh", "-e", "-c", block], cwd=scratch, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, text=True, timeout=600)
            if done.returncode != 0:
                failures.append(f"{name}: exit status {done.returncode}:\n{block}\n{done.stdout[-3000:]}")
    for got, want in pictures:
        got = os.path.join(root, got)
        if not os.path.exists(got):
            print(f"{got} was not drawn (its block did not run), not compared")
            continue
        problem = same_picture(got, os.path.join(source, want))
        if problem:
            failures.append(problem + f" (redraw it with the README's command and commit it as {want})")
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
