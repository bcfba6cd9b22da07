"""The `dovazodo` program run as a separate process: its pair tables, `play`
and `open` with their state JSON, and a property's values as an array."""

import json
import os
import re
import shutil
import subprocess
import tempfile

from .commandfile import Command, CommandFile
from .reference import CommandError, Reference

_MESSAGE = re.compile(r"(info|question|warning|error): (.*)\Z")


class ProgramError(RuntimeError):
    """A run of the program that failed: its exit status and its messages."""

    def __init__(self, what, status, messages, stderr):
        errors = [text for kind, text in messages if kind == "error"]
        lines = stderr.strip().splitlines()
        detail = "; ".join(errors) if errors else lines[-1] if lines else "no message"
        super().__init__(f"{what} failed with exit status {status}: {detail}")
        self.status = status
        self.messages = messages
        self.stderr = stderr


class Result:
    """What a run left: its exit status, the state JSON (when asked for),
    the library's messages as (kind, text) pairs, and the rest of stderr."""

    def __init__(self, status, state, stderr, **paths):
        self.status = status
        self.ok = status == 0
        self.state = state
        self.stderr = stderr
        self.messages = parse_messages(stderr)
        for name, value in paths.items():
            setattr(self, name, value)


def parse_messages(stderr):
    """The library's messages of a run's stderr, in order, as (kind, text)."""
    out = []
    for line in stderr.splitlines():
        match = _MESSAGE.match(line.lstrip("\r").replace("\x1b[K", ""))
        if match:
            out.append((match.group(1), match.group(2)))
    return out


def find_program(path=None):
    """The program: `path`, else $DOVAZODO_BIN, else `dovazodo` on PATH."""
    candidate = path or os.environ.get("DOVAZODO_BIN") or shutil.which("dovazodo")
    if not candidate or not os.access(candidate, os.X_OK):
        raise FileNotFoundError("the dovazodo program was not found: give its path, set DOVAZODO_BIN or put it on PATH")
    return os.path.abspath(candidate)


class Program:
    """The `dovazodo` program: runs it and reads what it writes."""

    def __init__(self, path=None):
        self.path = find_program(path)
        self._reference = None

    def run(self, *args, cwd=None, stdout=subprocess.PIPE):
        return subprocess.run([self.path, *map(os.fspath, args)], cwd=cwd, stdout=stdout, stderr=subprocess.PIPE)

    def reference(self):
        """The pair tables of every command class (`commands --json`)."""
        if self._reference is None:
            done = self.run("commands", "--json")
            if done.returncode != 0:
                raise ProgramError("dovazodo commands --json", done.returncode, [], done.stderr.decode(errors="replace"))
            self._reference = Reference(json.loads(done.stdout))
        return self._reference

    def command_file(self):
        """An empty command file whose commands are checked against the
        program's pair tables as they are added."""
        return CommandFile(self.reference())

    def command(self, class_name, ids=None, props=None):
        """One checked command (CommandError when its pairs do not fit)."""
        return Command(self.reference(), class_name, ids, props)

    def check(self, file):
        """`play --check FILE`: the findings (unknown names), one a line;
        ProgramError when the file cannot be read as a command file."""
        done = self.run("play", file, "--check")
        stderr = done.stderr.decode(errors="replace")
        if done.returncode != 0 and not done.stdout:
            raise ProgramError(f"dovazodo play --check {file}", done.returncode, parse_messages(stderr), stderr)
        return done.stdout.decode(errors="replace").splitlines()

    def play(self, file, *, viewers=None, active=None, log=None, state=True, snapshot=None, size=None, cwd=None,
             check=True):
        """Plays a command file (a path or a CommandFile) on a fresh host.
        The viewers' command log is `log`, or a temporary one that is
        removed. Returns a Result whose `state` is the state JSON (when
        `state`); ProgramError on failure when `check`."""
        with tempfile.TemporaryDirectory(prefix="dovazodo-play-") as scratch:
            if isinstance(file, CommandFile):
                file = file.write(os.path.join(scratch, "commands.xml"))
            args = ["play", os.fspath(file), "--log", os.fspath(log) if log else os.path.join(scratch, "log.xml")]
            for viewer in viewers or []:
                args += ["--viewer", viewer]
            if active:
                args += ["--active", active]
            if state:
                args += ["--state", "-"]
            if snapshot:
                args += ["--snapshot", os.fspath(snapshot)]
            if size:
                args += ["--size", f"{size[0]}x{size[1]}"]
            done = self.run(*args, cwd=cwd)
        return self._result(f"dovazodo play {file}", done, state, check)

    def open(self, case, out=None, *, rewrite=False, state=True, snapshot=None, size=None, cwd=None, check=True):
        """`dovazodo open CASE`: writes OUT/CASE.xml that shows the case and
        plays it. The Result carries `command_file` and `log`."""
        args = ["open", os.fspath(case)]
        if out:
            args += ["--out", os.fspath(out)]
        if rewrite:
            args.append("--rewrite")
        if state:
            args += ["--state", "-"]
        if snapshot:
            args += ["--snapshot", os.fspath(snapshot)]
        if size:
            args += ["--size", f"{size[0]}x{size[1]}"]
        done = self.run(*args, cwd=cwd)
        # With the state on stdout the paths come on stderr.
        stderr = done.stderr.decode(errors="replace")
        paths = dict(re.findall(r"^(command file|log): (.*)$", stderr + "\n" + (done.stdout.decode(errors="replace")
                                                                                 if not state else ""), re.M))
        return self._result(f"dovazodo open {case}", done, state, check, command_file=paths.get("command file"),
                            log=paths.get("log"))

    def _result(self, what, done, state, check, **paths):
        stderr = done.stderr.decode(errors="replace")
        document = None
        if state and done.stdout:
            document = json.loads(done.stdout)
        result = Result(done.returncode, document, stderr, **paths)
        if check and not result.ok:
            raise ProgramError(what, done.returncode, result.messages, stderr)
        return result

    def values(self, commands, model, prop, step=None, *, grid=False):
        """The values of property `prop` of model `model` after the command
        file `commands` (a path or a CommandFile) has played, as a numpy
        array: the static property when `step` is None, else the recurrent
        one at the step of that 0-based position. One value per active cell
        (in the store's order), or with `grid` an array (NZ, NY, NX) with
        NaN for inactive cells. The store's arrays are read by the property
        calculator, which runs in the program."""
        import numpy

        name = f"{prop}_I" if step is None else f"{prop}_R{int(step)}"
        with tempfile.TemporaryDirectory(prefix="dovazodo-values-") as scratch:
            target = os.path.join(scratch, "values.npz")
            if "|" in target:
                raise CommandError(f"the temporary folder {scratch} holds \"|\", which a command file cannot carry")
            display = "dovazodo_values"
            reference = self.reference()
            extra = [
                Command(reference, "ktCommandAddModelToView",
                        {"ViewerID": "View1", "ModelID": model, "ModelGroupObjID": display}),
                Command(reference, "ktCommandPropertyEdit",
                        {"ViewerID": "View1", "ModelGroupObjID": display, "SCResultType": 0},
                        {"PythonExpression": f"import numpy; numpy.savez({target!r}, values=numpy.asarray("
                                             f"globals()[{name!r}]), natural=kt_nNatural2GBDESCIndex, dims=kt_nDIMS)"}),
            ]
            file = _with_commands(commands, extra, os.path.join(scratch, "values.xml"))
            self.play(file, state=False)
            with numpy.load(target) as saved:
                values, natural, dims = saved["values"], saved["natural"], saved["dims"]
        if not grid:
            return values
        nx, ny, nz = (int(d) for d in dims)
        out = numpy.full(nx * ny * nz, numpy.nan, dtype=numpy.float64)
        active = natural >= 0
        out[active] = values[natural[active]]
        return out.reshape(nz, ny, nx)


def _with_commands(commands, extra, path):
    """A command file at `path`: the commands of `commands` (a CommandFile
    or a command file's path) followed by `extra`."""
    if isinstance(commands, CommandFile):
        joined = CommandFile(commands.reference)
        joined.commands = list(commands.commands) + list(extra)
        return joined.write(path)
    with open(commands, "rb") as source:
        data = source.read()
    declared = re.match(rb'<\?xml[^>]*encoding="([^"]+)"', data)
    encoding = declared.group(1).decode("ascii") if declared else "utf-8"
    end = data.rfind(b"</CommandLogFile>")
    if end < 0:
        raise CommandError(f"{commands}: not a command file (no </CommandLogFile>)")
    addition = "\n".join(command.xml() for command in extra) + "\n"
    with open(path, "wb") as out:
        out.write(data[:end] + addition.encode(encoding) + data[end:])
    return path
