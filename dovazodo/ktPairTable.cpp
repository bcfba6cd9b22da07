/*
 * Keeps the descriptions of command classes in one map keyed by class name. Static
 * ktCommandPairsRegistrar objects fill it through RegisterCommandPairs during static
 * initialisation, and FindCommandPairs reads it. A lookup made before a class's registrar has run
 * gives null.
 */
#include "ktPairTable.h"

namespace {

// Constructed on first use, like the registry, so that descriptions from any
// translation unit find it during static initialisation.
std::map<std::string, ktCommandPairs>& Descriptions() {
    static std::map<std::string, ktCommandPairs> descriptions;
    return descriptions;
}

// The first match wins. The result points into the vector, so it is valid only while that vector
// is unchanged.
const ktPairDecl* FindSpec(const std::vector<ktPairDecl>& decls, const CString& name) {
    for (const ktPairDecl& decl : decls)
        if (name == decl.name) return &decl;
    return nullptr;
}

}  // namespace

const char* ktPairType::KindName(Kind kind) {
    switch (kind) {
        case ktPairType::Boolean: return "boolean";
        case ktPairType::Integer: return "integer";
        case ktPairType::Float: return "float";
        case ktPairType::Text: return "text";
        case ktPairType::None: return "any";
    }
    // Reached only for a value outside the enum.
    return "text";
}

std::string ktPairType::Describe() const {
    std::string text = KindName(kind);
    if (!array) return text;
    text += " array";
    // A float array with length 3 reads "float array of 3"; length 0 adds nothing, since any
    // length is accepted.
    if (length > 0) text += (atLeast ? " of at least " : " of ") + std::to_string(length);
    return text;
}

const ktPairDecl* ktCommandPairs::FindProp(const CString& name) const { return FindSpec(props, name); }
const ktPairDecl* ktCommandPairs::FindID(const CString& name) const { return FindSpec(ids, name); }

const ktCommandPairs* FindCommandPairs(const CString& className) {
    auto found = Descriptions().find(className.str());
    // Map nodes do not move, so the pointer stays valid while other classes register.
    return found == Descriptions().end() ? nullptr : &found->second;
}

// A second registration under the same name replaces the first.
void RegisterCommandPairs(const char* className, ktCommandPairs pairs) { Descriptions()[className] = std::move(pairs); }

ktCommandPairsRegistrar::ktCommandPairsRegistrar(const char* className, std::vector<ktPairDecl> inherited,
                                                 std::vector<ktPairDecl> ids, std::vector<ktPairDecl> props) {
    ktCommandPairs pairs;
    pairs.ids = std::move(inherited);
    // Inherited pairs go first because ids lists the pairs in the order they are read.
    pairs.ids.insert(pairs.ids.end(), ids.begin(), ids.end());
    pairs.props = std::move(props);
    RegisterCommandPairs(className, std::move(pairs));
}
