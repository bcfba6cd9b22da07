// Data files named by commands (import paths, test profiles, the
// calculator's Python files) are read only when they are regular files: a
// FIFO blocks the opening or the reading forever, and a device such as
// /dev/zero or /dev/urandom never ends. The text readers read their lines
// through one bounded reader, so that a file without line ends cannot fill
// the memory.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

#include "afxstr.h"

// The longest line a text reader takes, in bytes, without its line end.
const size_t kMaxDataLineBytes = 1 << 20;

// False when `path` names something that exists but is not a regular file
// (after symbolic links): a FIFO, a device, a directory or a socket; `error`
// is then "文件 %s 不是普通文件" with the path. The check does not open the
// file, so it cannot block. A path that does not exist, or that cannot be
// examined, passes: the caller's own opening reports it.
bool AfxCheckRegularFile(const CString& path, CString& error);

enum class DataLine { Line, End, TooLong };

// The next line of `in` without its line end ("\n"; a "\r" before it is
// kept), like std::getline, but at most `maxBytes` bytes: a longer line
// gives TooLong and leaves the stream after those bytes. End when nothing is
// left (a last line without a line end is still a Line).
DataLine AfxReadDataLine(std::istream& in, std::string& line, size_t maxBytes = kMaxDataLineBytes);

// "文件 %s 第 %d 行超过 %d 字节": the message of a line that is too long.
CString AfxLineTooLongMessage(const CString& path, int lineNumber, size_t maxBytes = kMaxDataLineBytes);
