// Which family a simulator file belongs to, told by its first bytes: the
// own TORV block format, the industry's binary record format, or (by its
// extension, being text) a GRDECL grid.
#pragma once

#include "afxstr.h"

enum class ktFileKind { Torv, BinaryRecords, Grdecl };

// A file that cannot be read, or whose start fits neither binary family and
// whose name does not end in .GRDECL (any case), counts as TORV: its reader
// then says what is wrong with it.
ktFileKind DetectFileKind(const CString& pathName);
