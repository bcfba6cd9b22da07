/*
 * Keeps a description of the pairs each command class accepts and reads a command's ID pairs into
 * its variables. Registrar objects fill one map keyed by class name, and the lookups,
 * PairsWithRole and FilePathsOf answer from it. ReadIDs does not consult the map: it works from
 * the table its caller passes, first checking that table against the bindings and then reading the
 * values.
 */
#include "ktPairTable.h"

#include <cstring>

#include "DebugAssert.h"
#include "ktCommand.h"
#include "utlstring.h"

namespace {

// Constructed on first use, like the registry, so that descriptions from any
// translation unit find it during static initialisation.
std::map<std::string, ktCommandPairs>& Descriptions() {
    static std::map<std::string, ktCommandPairs> descriptions;
    return descriptions;
}

// The first match wins. The result points into the vector, so it is valid only while that
// description is neither replaced nor changed.
const ktPairDecl* FindSpec(const std::vector<ktPairDecl>& decls, const CString& name) {
    for (const ktPairDecl& decl : decls)
        if (name == decl.name) return &decl;
    return nullptr;
}

}  // namespace

const char* ktPairRoleName(ktPairRole role) {
    switch (role) {
        case ktPairRole::Value: return "value";
        case ktPairRole::FilePath: return "file path";
        case ktPairRole::PythonCode: return "python code";
    }
    return "value";
}

const char* ktPairType::KindName(Kind kind) {
    switch (kind) {
        case ktPairType::Boolean: return "boolean";
        case ktPairType::Integer: return "integer";
        case ktPairType::Float: return "float";
        case ktPairType::Text: return "text";
        case ktPairType::None: return "any";
    }
    return "text";
}

std::string ktPairType::Describe() const {
    std::string text = KindName(kind);
    if (!array) return text;
    text += " array";
    // A length of 0 means no stated size. A float array of length 2 reads "float array of 2", or
    // "float array of at least 2" when atLeast is set.
    if (length > 0) text += (atLeast ? " of at least " : " of ") + std::to_string(length);
    return text;
}

const ktPairDecl* ktCommandPairs::FindProp(const CString& name) const { return FindSpec(props, name); }
const ktPairDecl* ktCommandPairs::FindID(const CString& name) const { return FindSpec(ids, name); }

const ktPairDecl* ktCommandPairs::Find(bool idList, const CString& name) const {
    return idList ? FindID(name) : FindProp(name);
}

// The flag in each result tells the two lists apart: true for an ID pair, false for a property.
// IDs come first, and an undescribed class gives an empty result.
std::vector<ktPathPair> PairsWithRole(const CString& className, ktPairRole role) {
    std::vector<ktPathPair> out;
    const ktCommandPairs* pairs = FindCommandPairs(className);
    if (!pairs) return out;
    for (const ktPairDecl& decl : pairs->ids)
        if (decl.role == role) out.push_back({true, &decl});
    for (const ktPairDecl& decl : pairs->props)
        if (decl.role == role) out.push_back({false, &decl});
    return out;
}

std::vector<CString> FilePathsOf(const CString& className, bool idList, const CString& name, const CString& value) {
    std::vector<CString> paths;
    const ktCommandPairs* pairs = FindCommandPairs(className);
    const ktPairDecl* decl = pairs ? pairs->Find(idList, name) : nullptr;
    // An unknown class, an undeclared pair and a pair with another role all give the same empty
    // result, so callers cannot tell them apart.
    if (!decl || decl->role != ktPairRole::FilePath) return paths;
    // A scalar value is one path as it stands: it is neither split nor trimmed, unlike the
    // elements of an array.
    if (!decl->type.array) {
        paths.push_back(value);
        return paths;
    }
    // As ktPropPair::GetValue(CStringArray&) reads it for the command,
    // elements trimmed: " /x" is the file /x to the command.
    for (CString item : utl::SplitArrayText(value)) paths.push_back(item.Trim());
    return paths;
}

namespace {

// Leaves out role and length, which a binding's variable cannot express; a minimum length is
// tested in ReadBound once the values are known.
bool SameShape(const ktPairType& declared, const ktPairType& bound) {
    return declared.kind == bound.kind && declared.array == bound.array;
}

// The target pointer carries no type, so the casts are right only if binding.type describes the
// variable truly. Scalars are read by kind, with text as the default, while an array is read as
// strings whatever its declared kind.
bool ReadBound(const ktCommand* command, const ktPairDecl& decl, const ktIDBinding& binding, AUptr<CLoger> loger) {
    const CString name(decl.name);
    if (!binding.type.array) {
        switch (binding.type.kind) {
            case ktPairType::Integer: return GetIDValue(command, name, *static_cast<int*>(binding.target), loger);
            case ktPairType::Boolean: return GetIDValue(command, name, *static_cast<bool*>(binding.target), loger);
            default: return GetIDValue(command, name, *static_cast<CString*>(binding.target), loger);
        }
    }
    CStringArray& values = *static_cast<CStringArray*>(binding.target);
    if (!GetIDValue(command, name, values, loger)) return false;
    // Runs after the read, so the caller's array is already filled when this fails: one value for
    // a declared minimum of two is logged and rejected, yet stays in the array.
    if (decl.type.atLeast && values.GetSize() < decl.type.length) {
        LogError(loger, FormatString(AfxTr("命令%s的ID参数 %s 应至少有 %d 个值，实际为 %d 个"),
                                     command->GetClassName().GetString(), decl.name, decl.type.length,
                                     values.GetSize()));
        return false;
    }
    return true;
}

}  // namespace

bool ReadIDs(const ktCommand* command, AUptr<CLoger> loger, const ktPairDecl* ids, std::size_t count,
             std::initializer_list<ktIDBinding> bindings) {
    // The bindings and the table must agree one to one: a pair bound twice,
    // one left out or one the table does not declare is a slip in the
    // command's source, caught the first time it runs.
    ASSERT(bindings.size() == count);
    // The whole table is checked before the first read, so a mismatch shows up even if an earlier
    // ID would have failed to read.
    for (std::size_t i = 0; i < count; ++i) {
        const ktIDBinding* bound = nullptr;
        for (const ktIDBinding& binding : bindings)
            if (std::strcmp(binding.name, ids[i].name) == 0) {
                ASSERT(bound == nullptr);
                bound = &binding;
            }
        // The null test comes first because the shape test dereferences bound.
        ASSERT(bound != nullptr && SameShape(ids[i].type, bound->type));
    }
    // Reads in table order, not in the order of the bindings, so the table decides which bad ID is
    // reported first. Reading stops there, and variables bound to earlier entries keep their new
    // values; callers should use none of them after false.
    for (std::size_t i = 0; i < count; ++i)
        for (const ktIDBinding& binding : bindings)
            if (std::strcmp(binding.name, ids[i].name) == 0) {
                if (!ReadBound(command, ids[i], binding, loger)) return false;
                break;
            }
    return true;
}

const ktCommandPairs* FindCommandPairs(const CString& className) {
    // Uses find rather than the index operator, which would add an empty description for an
    // unknown class.
    auto found = Descriptions().find(className.str());
    return found == Descriptions().end() ? nullptr : &found->second;
}

// Registering a class name again replaces its description, after which pointers obtained from the
// earlier one must not be used.
void RegisterCommandPairs(const char* className, ktCommandPairs pairs) { Descriptions()[className] = std::move(pairs); }

ktCommandPairsRegistrar::ktCommandPairsRegistrar(const char* className, std::vector<ktPairDecl> inherited,
                                                 std::vector<ktPairDecl> ids, std::vector<ktPairDecl> props) {
    ktCommandPairs pairs;
    pairs.ids = std::move(inherited);
    // Inherited pairs go in front: ViewerID inherited and WellObjID declared give ViewerID,
    // WellObjID. As FindSpec takes the first match, an inherited pair would hide a command's own
    // pair of the same name.
    pairs.ids.insert(pairs.ids.end(), ids.begin(), ids.end());
    pairs.props = std::move(props);
    RegisterCommandPairs(className, std::move(pairs));
}
