#include "PythonRewrite.h"

#include <cstring>

#include <boost/regex.hpp>

namespace PythonRewrite {
namespace {

const char* const kGroupOpen = "(";
const char* const kGroupClose = ")";
const char* const kOptionalSubscript = "(\\[[^]]+\\])?";
const char* const kSubscript = "(\\[[^]]+\\])";
const char* const kAssignmentTail = "\\s*?=\\s*?(.+)";
// An augmented assignment, "NAME op= value": the operator is group 2 (after
// the name's group) and the value the last group.
const char* const kAugmentedTail = "\\s*?(\\*\\*|//|>>|<<|[-+*/%@&^|])=\\s*?(.+)";
const char* const kMaskName = "kt_bSCResult";
const char* const kReplaceNoSubscript = "putmask($1, %s[kt_nSCType], $2)";
const char* const kReplaceOneSubscript = "putmask($1$2, %s[kt_nSCType], $3)";
const char* const kReplaceTwoSubscripts = "putmask($1$2$3, %s[kt_nSCType], $4)";
// "NAME op= value" as "NAME = NAME op (value)": the whole value is the right
// operand, as in the augmented assignment.
const char* const kReplaceAugmentedNoSubscript = "putmask($1, %s[kt_nSCType], $1 $2 ($3))";
const char* const kReplaceAugmentedOneSubscript = "putmask($1$2, %s[kt_nSCType], $1$2 $3 ($4))";
const char* const kReplaceAugmentedTwoSubscripts = "putmask($1$2$3, %s[kt_nSCType], $1$2$3 $4 ($5))";

// A name matches itself only: "PERM(X)_I" or "X[_I" must neither shift the
// groups of the pattern nor break it.
std::string Escaped(const std::string& name) {
    std::string escaped;
    for (char c : name) {
        if (std::strchr("\\^$.|?*+()[]{}", c) && c != '\0') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string Joined(const CStringArray& names) {
    std::string joined;
    for (int i = 0; i < names.GetSize(); ++i) {
        if (i) joined += '|';
        joined += Escaped(names[i].str());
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
        // "kt_nNX += 1" would rebind a constant as silently as "kt_nNX = 3".
        if (!names[Constant].IsEmpty()) {
            const std::string constant = Group(names[Constant]) + kOptionalSubscript;
            if (boost::regex_search(text, Pattern(constant + kAssignmentTail)) ||
                boost::regex_search(text, Pattern(constant + kAugmentedTail)))
                return ConstantAssigned;
        }
        // Augmented assignments first, each before the plain form of its
        // category, so that the mask applies to them too.
        for (Category category : {InitArray, RecurStepArray}) {
            if (names[category].IsEmpty()) continue;
            ReplaceAll(text, Group(names[category]) + kAugmentedTail, kReplaceAugmentedNoSubscript);
            ReplaceAll(text, Group(names[category]) + kAssignmentTail, kReplaceNoSubscript);
        }
        if (!names[RecurList].IsEmpty()) {
            const std::string lists = Group(names[RecurList]);
            ReplaceAll(text, lists + kSubscript + kAugmentedTail, kReplaceAugmentedOneSubscript);
            ReplaceAll(text, lists + kSubscript + kAssignmentTail, kReplaceOneSubscript);
            ReplaceAll(text, lists + kSubscript + kSubscript + kAugmentedTail, kReplaceAugmentedTwoSubscripts);
            ReplaceAll(text, lists + kSubscript + kSubscript + kAssignmentTail, kReplaceTwoSubscripts);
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
