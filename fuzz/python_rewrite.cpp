// The calculator's check and rewriting of Python text
// (PythonRewrite::Rewrite), over names and text from the input; nothing is
// run. Names come from property names, so they are outside input too. The
// input holds the names, one per line, the first byte of a line choosing the
// category (its value modulo 4); after the first NUL byte comes the text.
#include <sstream>

#include "FuzzSupport.h"
#include "PythonRewrite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input = fuzz::Text(data, size);
    const size_t split = input.find('\0');
    if (split == std::string::npos) return 0;

    CStringArray names[PythonRewrite::Categories];
    std::istringstream lines(input.substr(0, split));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        const int category = static_cast<unsigned char>(line[0]) % PythonRewrite::Categories;
        names[category].Add(CString(line.substr(1)));
    }

    const std::string source = input.substr(split + 1);
    std::string text = source, error;
    switch (PythonRewrite::Rewrite(names, text, error)) {
        case PythonRewrite::Rewritten:
            break;
        case PythonRewrite::ConstantAssigned:
            FUZZ_CHECK(!names[PythonRewrite::Constant].IsEmpty());
            FUZZ_CHECK(text == source);
            break;
        case PythonRewrite::BadPattern:
            FUZZ_CHECK(!error.empty());
            break;
    }
    bool any = false;
    for (const CStringArray& category : names) any = any || !category.IsEmpty();
    if (!any) FUZZ_CHECK(text == source);
    return 0;
}
