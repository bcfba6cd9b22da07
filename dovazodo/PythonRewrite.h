// The calculator's check and rewriting of Python text, over the predefined
// names recorded by category (constants, static arrays, per-step arrays,
// lists of per-step arrays):
// - an assignment to a constant, "NAME[sub] = value" or "NAME = value", is
//   refused;
// - "ARRAY = value" becomes putmask(ARRAY, kt_bSCResult[kt_nSCType], value),
//   and so do "LIST[a] = value" and "LIST[a][b] = value".
// Names are matched wherever they occur and "." matches line breaks, so a
// value runs to the end of the text.
#pragma once

#include <string>

#include "afxstr.h"

namespace PythonRewrite {

enum Category { Constant = 0, InitArray = 1, RecurStepArray = 2, RecurList = 3, Categories = 4 };

enum Result {
    Rewritten,          // text holds the rewritten source
    ConstantAssigned,   // refused; text unchanged
    BadPattern          // a name made a pattern that cannot be built or matched within the
                        // regular-expression library's bounds; error holds why
};

// names[c] are the names of category c, in the order they were recorded.
Result Rewrite(const CStringArray names[Categories], std::string& text, std::string& error);

}  // namespace PythonRewrite
