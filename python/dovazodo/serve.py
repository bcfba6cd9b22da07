"""A live `dovazodo serve` session: commands, queries and pictures over the
server's WebSocket and HTTP API (docs/serve.md), from a script instead of
the page. Every command is checked against the pair tables before it is
sent, and is logged by the server as the page's commands are."""

import base64
import collections
import hashlib
import http.client
import json
import os
import re
import signal
import socket
import struct
import subprocess
import threading

from .commandfile import Command
from .program import Program, parse_messages

_SERVING = re.compile(r"dovazodo: serving http://(\[[^\]]+\]|[^:/]+):(\d+)/\?token=([0-9a-f]+)")
_LOG = re.compile(r"dovazodo: command log (.*)")


class SessionError(RuntimeError):
    """A message the server refused or a command that failed there; carries
    the server's reply."""

    def __init__(self, text, reply=None):
        super().__init__(text)
        self.reply = reply or {}


class _WebSocket:
    """The client side of RFC 6455 that a local session needs: masked text
    frames out, text frames (also fragmented) in, pings answered."""

    def __init__(self, host, port, path, headers):
        self.socket = socket.create_connection((host, port), timeout=300)
        key = base64.b64encode(os.urandom(16)).decode()
        request = [f"GET {path} HTTP/1.1", f"Host: {host}:{port}", "Upgrade: websocket", "Connection: Upgrade",
                   f"Sec-WebSocket-Key: {key}", "Sec-WebSocket-Version: 13"]
        request += [f"{name}: {value}" for name, value in headers.items()]
        self.socket.sendall(("\r\n".join(request) + "\r\n\r\n").encode())
        self.buffer = b""
        while b"\r\n\r\n" not in self.buffer:
            chunk = self.socket.recv(4096)
            if not chunk:
                raise SessionError("the server closed the connection during the WebSocket handshake")
            self.buffer += chunk
        head, self.buffer = self.buffer.split(b"\r\n\r\n", 1)
        lines = head.decode("latin-1").split("\r\n")
        if not lines[0].startswith("HTTP/1.1 101"):
            raise SessionError(f"the server refused the WebSocket: {lines[0]}")
        expected = base64.b64encode(hashlib.sha1((key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11").encode()).digest())
        fields = {line.split(":", 1)[0].strip().lower(): line.split(":", 1)[1].strip() for line in lines[1:] if ":" in line}
        if fields.get("sec-websocket-accept", "").encode() != expected:
            raise SessionError("the server's WebSocket handshake does not match the key sent")

    def send(self, text):
        self._frame(0x1, text.encode("utf-8"))

    def _frame(self, opcode, payload):
        length = len(payload)
        if length < 126:
            header = struct.pack("!BB", 0x80 | opcode, 0x80 | length)
        elif length < 1 << 16:
            header = struct.pack("!BBH", 0x80 | opcode, 0x80 | 126, length)
        else:
            header = struct.pack("!BBQ", 0x80 | opcode, 0x80 | 127, length)
        mask = os.urandom(4)
        masked = _mask(payload, mask)
        self.socket.sendall(header + mask + masked)

    def _read(self, count):
        while len(self.buffer) < count:
            chunk = self.socket.recv(max(65536, count - len(self.buffer)))
            if not chunk:
                raise SessionError("the server closed the connection")
            self.buffer += chunk
        data, self.buffer = self.buffer[:count], self.buffer[count:]
        return data

    def receive(self):
        parts = []
        while True:
            first, second = self._read(2)
            opcode, length = first & 0x0F, second & 0x7F
            if length == 126:
                length = struct.unpack("!H", self._read(2))[0]
            elif length == 127:
                length = struct.unpack("!Q", self._read(8))[0]
            payload = self._read(length)
            if opcode == 0x8:
                raise SessionError("the server closed the WebSocket: " + payload[2:].decode("utf-8", "replace"))
            if opcode == 0x9:
                self._frame(0xA, payload)
                continue
            if opcode == 0xA:
                continue
            parts.append(payload)
            if first & 0x80:
                return b"".join(parts).decode("utf-8")

    def close(self):
        try:
            self._frame(0x8, struct.pack("!H", 1000))
        except OSError:
            pass
        self.socket.close()


def _mask(payload, mask):
    # XOR of the payload with the repeated key, as one big integer.
    length = len(payload)
    key = (mask * (length // 4 + 1))[:length]
    return (int.from_bytes(payload, "big") ^ int.from_bytes(key, "big")).to_bytes(length, "big")


class Session:
    """`dovazodo serve` started for this script (and stopped by close() or
    at the end of a `with` block): the command files `files` are played
    first, after the case `open_case` when one is given, as the command line
    does. Commands go to the active viewer, as the page's do."""

    def __init__(self, files=(), *, open_case=None, viewers=None, log=None, program=None):
        self.program = program if isinstance(program, Program) else Program(program)
        args = [self.program.path, "serve", *map(os.fspath, files), "--port", "0", "--quiet"]
        if open_case:
            args += ["--open", os.fspath(open_case)]
        for viewer in viewers or []:
            args += ["--viewer", viewer]
        if log:
            args += ["--log", os.fspath(log)]
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        # The server's messages, kept (the last thousand lines) so that a
        # full pipe never stops it.
        self._stderr = collections.deque(maxlen=1000)
        self._drain = threading.Thread(target=self._keep_stderr, daemon=True)
        self._drain.start()
        self.host = self.port = self.token = self.log_path = None
        for line in self.process.stdout:
            serving, log_line = _SERVING.match(line), _LOG.match(line)
            if serving:
                self.host, self.port, self.token = serving.group(1).strip("[]"), int(serving.group(2)), serving.group(3)
            elif log_line:
                self.log_path = log_line.group(1).strip()
                break
        if self.port is None or self.log_path is None:
            self.process.wait()
            self._drain.join(timeout=5)
            raise SessionError(f"dovazodo serve did not start (exit status {self.process.returncode}): "
                               + "".join(self._stderr).strip())
        self._origin = f"http://{self.host}:{self.port}"
        self._socket = _WebSocket(self.host, self.port, f"/ws?token={self.token}", {"Origin": self._origin})
        self._sequence = 0

    def _keep_stderr(self):
        for line in self.process.stderr:
            self._stderr.append(line)

    def messages(self):
        """The library's messages the server wrote so far, as (kind, text)."""
        return parse_messages("".join(self._stderr))

    def send(self, message):
        """Sends one message (a dict) and returns the server's reply."""
        self._sequence += 1
        message = dict(message, seq=self._sequence)
        self._socket.send(json.dumps(message))
        reply = json.loads(self._socket.receive())
        if reply.get("seq") not in (None, self._sequence):
            raise SessionError(f"reply {reply.get('seq')} to message {self._sequence}", reply)
        return reply

    def command(self, class_name, ids=None, props=None):
        """Runs one command in the server (checked against its pair table
        first: CommandError). Returns the reply; SessionError when the
        server refuses it or the command fails, with its messages."""
        command = class_name if isinstance(class_name, Command) else self.program.command(class_name, ids, props)
        reply = self.send(command.message())
        if not reply.get("ok"):
            errors = [m["text"] for m in reply.get("messages", []) if m.get("type") == 3]
            raise SessionError("; ".join([reply.get("error", "refused")] + errors), reply)
        return reply

    def query(self, what, **fields):
        """A query ("state", "lists", "log", "pick", "history", "connection"): changes
        nothing and is not logged."""
        reply = self.send(dict(fields, op="query", what=what))
        if not reply.get("ok"):
            raise SessionError(reply.get("error", "query refused"), reply)
        return reply[what]

    def state(self):
        """The state JSON, as `dovazodo play --state` writes it."""
        return self.query("state")

    def scene(self):
        """The scene of the active viewer as the page gets it."""
        return self.send({"op": "scene"})["scene"]

    def displays(self):
        """The names of the model displays of the active viewer."""
        names = [layer["display"] for layer in self.scene().get("layers", []) if layer.get("display")]
        return list(dict.fromkeys(names))  # a display has a layer per visual object

    def steps(self, display):
        """The report steps of a display: dicts with "step" (the number),
        "date" ([year, month, day], the value "ActiveTime" takes) and
        "text"."""
        for layer in self.scene().get("layers", []):
            if layer.get("display") == display:
                return layer.get("steps", [])
        raise SessionError(f"no model display {display}")

    def get(self, path, **query):
        """GET an API path (say "/api/log"); the body as bytes."""
        target = path + ("?" + "&".join(f"{k}={v}" for k, v in query.items()) if query else "")
        connection = http.client.HTTPConnection(self.host, self.port, timeout=300)
        try:
            connection.request("GET", target, headers={"Authorization": f"Bearer {self.token}"})
            response = connection.getresponse()
            body = response.read()
        finally:
            connection.close()
        if response.status != 200:
            raise SessionError(f"GET {path}: {response.status} {body.decode(errors='replace')}")
        return body

    def snapshot(self, path=None, size=(1024, 768)):
        """The active viewer drawn as a PNG (bytes), written to `path` when
        one is given."""
        picture = self.get("/api/snapshot", w=int(size[0]), h=int(size[1]))
        if path:
            with open(path, "wb") as out:
                out.write(picture)
        return picture

    def log(self):
        """The session's command log (bytes): replays with `dovazodo play`."""
        return self.get("/api/log")

    def close(self):
        """Stops the server (as Ctrl-C does) and waits for it."""
        if self.process.poll() is None:
            try:
                self._socket.close()
            except Exception:
                pass
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self._drain.join(timeout=5)
        self.process.stdout.close()
        self.process.stderr.close()
        return self.process.returncode

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
