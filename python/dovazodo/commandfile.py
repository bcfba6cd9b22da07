"""Command files written from commands checked against the pair tables."""

import os
import tempfile
from xml.sax.saxutils import escape

from .reference import CommandError


class Command:
    """One checked command: its class and its two pair lists of texts."""

    def __init__(self, reference, class_name, ids=None, props=None):
        command_class = reference[class_name]
        self.class_name = class_name
        self.ids, self.props = command_class.check(ids or {}, props or {})

    def xml(self):
        lines = ["<Command>", f"<commandname>{escape(self.class_name)}</commandname>"]
        lines += [f"<id_pair>{escape(name)} | {escape(value)}</id_pair>" for name, value in self.ids]
        lines += [f"<prop_pair>{escape(name)} | {escape(value)}</prop_pair>" for name, value in self.props]
        lines.append("</Command>")
        return "\n".join(lines)

    def message(self):
        """The command as `serve` takes it over its WebSocket."""
        return {"op": "command", "class": self.class_name, "id": [list(p) for p in self.ids],
                "prop": [list(p) for p in self.props]}

    def __repr__(self):
        return f"Command({self.class_name!r}, ids={self.ids!r}, props={self.props!r})"


class CommandFile:
    """Commands in order, written as a command file that `dovazodo play`
    replays. Every command is checked when it is added, so a fault is found
    before anything runs."""

    def __init__(self, reference):
        self.reference = reference
        self.commands = []

    def add(self, class_name, ids=None, props=None):
        """Adds a command; CommandError when its pairs do not fit its table."""
        command = Command(self.reference, class_name, ids, props)
        self.commands.append(command)
        return command

    def text(self):
        body = "\n".join(command.xml() for command in self.commands)
        return ('<?xml version="1.0" encoding="UTF-8"?>\n<CommandLogFile>\n<Author>author</Author>\n'
                + (body + "\n" if body else "") + "</CommandLogFile>\n")

    def write(self, path):
        """Writes the file through a temporary file beside it and a rename,
        so that a reader sees the old file or the whole new one."""
        path = os.fspath(path)
        folder = os.path.dirname(os.path.abspath(path))
        handle, temporary = tempfile.mkstemp(dir=folder, prefix=os.path.basename(path) + ".")
        try:
            with os.fdopen(handle, "w", encoding="utf-8", newline="\n") as out:
                out.write(self.text())
            os.chmod(temporary, 0o644 & ~_umask())
            os.replace(temporary, path)
        except BaseException:
            if os.path.exists(temporary):
                os.unlink(temporary)
            raise
        return path


def _umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


__all__ = ["Command", "CommandFile", "CommandError"]
