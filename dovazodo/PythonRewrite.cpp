#include "PythonRewrite.h"

#include <boost/regex.hpp>

namespace PythonRewrite {
namespace {

const char* const kGroupOpen = "(";
const char* const kGroupClose = ")";
const char* const kOptionalSubscript = "(\\[[^]]+\\])?";
const char* const kSubscript = "(\\[[^]]+\\])";
const char* const kAssignmentTail = "\\s*?=\\s*?(.+)";
const char* const kMaskName = "kt_bSCResult";
const char* const kReplaceNoSubscript = "putmask($1, %s[kt_nSCType], $2)";
const char* const kReplaceOneSubscript = "putmask($1$2, %s[kt_nSCType], $3)";
const char* const kReplaceTwoSubscripts = "putmask($1$2$3, %s[kt_nSCType], $4)";

std::string Joined(const CStringArray& names) {
    std::string joined;
    for (int i = 0; i < names.GetSize(); ++i) {
        if (i) joined += '|';
        joined += names[i].str();
    }
    return joined;
}

std::string Group(const CStringArray& names) { return kGroupOpen + Joined(names) + kGroupClose; }

// Perl syntax, default options: "." also matches line breaks.
boost::regex Pattern(const std::string& text) { return boost::regex(text, boost::regex::perl); }

void ReplaceAll(std::string& text, const std::string& pattern, const char* replacement) {
    const std::string format = FormatString(replacement, kMaskName).str();
    text = boost::regex_replace(text, Pattern(pattern), format);
}

}  // namespace

Result Rewrite(const CStringArray names[Categories], std::string& text, std::string& error) {
    try {
        // A category without names has nothing to match.
        if (!names[Constant].IsEmpty() &&
            boost::regex_search(text, Pattern(Group(names[Constant]) + kOptionalSubscript + kAssignmentTail)))
            return ConstantAssigned;
        if (!names[InitArray].IsEmpty())
            ReplaceAll(text, Group(names[InitArray]) + kAssignmentTail, kReplaceNoSubscript);
        if (!names[RecurStepArray].IsEmpty())
            ReplaceAll(text, Group(names[RecurStepArray]) + kAssignmentTail, kReplaceNoSubscript);
        if (!names[RecurList].IsEmpty()) {
            ReplaceAll(text, Group(names[RecurList]) + kSubscript + kAssignmentTail, kReplaceOneSubscript);
            ReplaceAll(text, Group(names[RecurList]) + kSubscript + kSubscript + kAssignmentTail,
                       kReplaceTwoSubscripts);
        }
    } catch (const std::runtime_error& e) {
        // boost::regex_error for a pattern that cannot be built; a plain
        // runtime_error when matching exceeds the library's complexity or
        // memory bounds (a name such as "(.*.*)*X" on a long text).
        error = e.what();
        return BadPattern;
    }
    return Rewritten;
}

}  // namespace PythonRewrite
