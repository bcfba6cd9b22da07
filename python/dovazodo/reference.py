"""The pair tables of the program's command classes (`dovazodo commands
--json`) and the check of a command against them.

A value is given as Python data (bool, int, float, str, or a list of them
for an array pair) or as the text the command file would hold; either way it
is checked against the pair's type and turned into that text, so that a
command file written from checked commands plays without a pair that its
command would misread or ignore.
"""

import math
import re

# Integers as the pair lists encode them ("%d"), floats as a number text.
_INTEGER = re.compile(r"[+-]?[0-9]+\Z")
_FLOAT = re.compile(r"[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?\Z")


class CommandError(ValueError):
    """A command that its class's pair table refuses: an unknown class or
    pair name, a missing required pair, or a value of the wrong type."""


class Pair:
    """One pair of a command's table."""

    def __init__(self, entry):
        self.name = entry["name"]
        self.type = entry["type"]
        self.kind = entry["kind"]
        self.meaning = entry.get("meaning", "")
        self.role = entry.get("role", "value")
        self.required = bool(entry.get("required", False))
        self.array = bool(entry.get("array", False))
        self.length = int(entry.get("length", 0))
        self.at_least = bool(entry.get("atLeast", False))

    def encode(self, value, where):
        """The pair's value text for `value`; CommandError naming `where`
        when the value does not fit the pair's type."""
        if not self.array:
            return self._scalar(value, where)
        if isinstance(value, str):
            text = value.strip()
            if not (text.startswith("{") and text.endswith("}")):
                raise CommandError(f"{where}: needs {self.type}, as a list or as \"{{a,b,c}}\", not {value!r}")
            inner = text[1:-1].strip()
            items = [item.strip() for item in inner.split(",")] if inner else []
        elif isinstance(value, (list, tuple)) or _is_numpy_array(value):
            items = list(value)
        else:
            raise CommandError(f"{where}: needs {self.type}, not {value!r}")
        if self.length and not self.at_least and len(items) != self.length:
            raise CommandError(f"{where}: needs {self.type}, not {len(items)} values")
        if self.length and self.at_least and len(items) < self.length:
            raise CommandError(f"{where}: needs {self.type}, not {len(items)} values")
        texts = [self._scalar(item, f"{where}[{n}]", in_array=True) for n, item in enumerate(items)]
        return "{" + ",".join(texts) + "}"

    def _scalar(self, value, where, in_array=False):
        kind = self.kind
        if kind == "any":
            return _text(value if isinstance(value, str) else str(value), where, self.role)
        if kind == "boolean":
            if isinstance(value, bool):
                return "true" if value else "false"
            if isinstance(value, str) and value.strip() in ("true", "false"):
                return value.strip()
            raise CommandError(f"{where}: needs a boolean (True, False, \"true\" or \"false\"), not {value!r}")
        if kind == "integer":
            if isinstance(value, bool):
                raise CommandError(f"{where}: needs an integer, not {value!r}")
            if _is_integer(value):
                return "%d" % int(value)
            if isinstance(value, str) and _INTEGER.match(value.strip()):
                return value.strip()
            raise CommandError(f"{where}: needs an integer, not {value!r}")
        if kind == "float":
            if isinstance(value, bool):
                raise CommandError(f"{where}: needs a number, not {value!r}")
            if _is_integer(value) or isinstance(value, float) or _is_numpy_float(value):
                number = float(value)
                if not math.isfinite(number):
                    raise CommandError(f"{where}: needs a finite number, not {value!r}")
                return "%f" % number if abs(number) >= 1e-6 or number == 0 else repr(number)
            if isinstance(value, str) and _FLOAT.match(value.strip()):
                return value.strip()
            raise CommandError(f"{where}: needs a number, not {value!r}")
        # text
        if not isinstance(value, str):
            raise CommandError(f"{where}: needs a text, not {value!r}")
        if in_array and any(c in value for c in "{},"):
            raise CommandError(f"{where}: an element of a text array cannot hold \"{{\", \"}}\" or \",\": {value!r}")
        return _text(value, where, self.role)


def _is_integer(value):
    return isinstance(value, int) or type(value).__name__ in ("int8", "int16", "int32", "int64", "uint8", "uint16",
                                                               "uint32", "uint64")


def _is_numpy_float(value):
    return type(value).__name__ in ("float16", "float32", "float64")


def _is_numpy_array(value):
    return type(value).__name__ == "ndarray"


def _text(value, where, role):
    """A text value as a pair can carry it: a pair is cut at its "|" and its
    value trimmed of blanks, and only Python code keeps line breaks."""
    if "|" in value:
        hint = " (write a bitwise or as numpy.bitwise_or(a, b))" if role == "python code" else ""
        raise CommandError(f"{where}: a value cannot hold \"|\", which ends a pair's name{hint}")
    allowed = "\n\t" if role == "python code" else ""
    bad = [c for c in value if ord(c) < 0x20 and c not in allowed]
    if bad:
        raise CommandError(f"{where}: a value cannot hold the control character {bad[0]!r}")
    if role == "python code":
        return value.strip()
    if value != value.strip():
        raise CommandError(f"{where}: blanks around {value!r} would be lost on replay")
    return value


class CommandClass:
    """One command class: its identification and property pairs."""

    def __init__(self, entry):
        self.name = entry["class"]
        self.viewer = bool(entry.get("viewer", False))
        self.ids = [Pair(p) for p in entry["ids"]]
        self.props = [Pair(p) for p in entry["props"]]

    def check(self, ids, props):
        """The checked pair lists ([(name, text)], [(name, text)]) of a
        command with these pairs (each a dict or a list of (name, value));
        CommandError for the first fault."""
        id_pairs = self._encode(ids, self.ids, "identification")
        prop_pairs = self._encode(props, self.props, "property")
        given = {name for name, _ in id_pairs}
        for pair in self.ids:
            if pair.required and pair.name not in given:
                raise CommandError(f"{self.name}: the identification pair {pair.name} is missing")
        return id_pairs, prop_pairs

    def _encode(self, pairs, table, list_name):
        known = {pair.name: pair for pair in table}
        items = list(pairs.items()) if isinstance(pairs, dict) else list(pairs or [])
        out = []
        for item in items:
            try:
                name, value = item
            except (TypeError, ValueError):
                raise CommandError(f"{self.name}: a {list_name} pair must be a (name, value) pair, not {item!r}")
            if name not in known:
                names = ", ".join(known) or "none"
                raise CommandError(f"{self.name}: unknown {list_name} pair {name!r} (known: {names})")
            out.append((name, known[name].encode(value, f"{self.name} {name}")))
        return out


class Reference:
    """Every registered command class, from `dovazodo commands --json`."""

    def __init__(self, document):
        if document.get("format") != 1:
            raise ValueError(f"unknown reference format {document.get('format')!r}")
        self.classes = {entry["class"]: CommandClass(entry) for entry in document["commands"]}

    def __getitem__(self, name):
        try:
            return self.classes[name]
        except KeyError:
            raise CommandError(f"unknown command class {name!r}") from None

    def __contains__(self, name):
        return name in self.classes

    def __iter__(self):
        return iter(self.classes.values())
