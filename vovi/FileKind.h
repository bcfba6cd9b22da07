// Which family a simulator file belongs to, told by its first bytes: the
// own TORV block format, the industry's record format (binary or its
// formatted text form), or (by its extension, being text) a GRDECL grid.
#pragma once

#include "afxstr.h"

enum class ktFileKind { Torv, BinaryRecords, Grdecl };

// A file that cannot be read, or whose start fits neither binary family and
// whose name does not end in .GRDECL (any case), counts as TORV: its reader
// then says what is wrong with it.
ktFileKind DetectFileKind(const CString& pathName);

// What the first bytes of a file are, for the message of a reader that
// refused it: empty when they start like a TORV block (the TORV reader's own
// reason says the rest); otherwise "文件为空", the text they start with, or
// the first bytes in hexadecimal, saying that they start like none of the
// families read.
CString DescribeForeignFileStart(const CString& pathName);
