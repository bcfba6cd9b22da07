"""Scripts over the dovazodo program: command files written from its pair
tables with every value checked before anything runs, playback with the
state JSON, a live `serve` session, and a model's property values as numpy
arrays. See docs/python.md."""

from .commandfile import Command, CommandFile
from .program import Program, ProgramError, Result, find_program, parse_messages
from .reference import CommandError, Reference
from .serve import Session, SessionError

__version__ = "0.1.0"

__all__ = ["Command", "CommandError", "CommandFile", "Program", "ProgramError", "Reference", "Result", "Session",
           "SessionError", "find_program", "parse_messages"]
