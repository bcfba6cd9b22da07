// Pair tables: every command declares its identification and property pairs
// once (exact name, type, meaning and, for a property, how its value is
// applied). The one property walker, the identification reader, the command
// reference (`dovazodo commands`), the playback check and the fuzz
// dictionary all read these declarations.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "AUptr.h"
#include "Loger.h"
#include "afxstr.h"
#include "ktProp.h"

class ktCommand;

// The value type of a pair as the command decodes it.
struct ktPairType {
    enum Kind { Boolean, Integer, Float, Text, None };
    Kind kind = Text;
    bool array = false;
    // Arrays: 0 any length; otherwise the length the command applies
    // (exactly, or at least that many when `atLeast`).
    int length = 0;
    bool atLeast = false;

    // "boolean", "integer", "float", "text", "any" (value not read), "float array",
    // "integer array of 4", "integer array of at least 6".
    std::string Describe() const;
    // "boolean", "integer", "float", "text" or "any".
    static const char* KindName(Kind kind);
};

constexpr ktPairType ktScalar(ktPairType::Kind kind) { return ktPairType{kind, false, 0, false}; }
constexpr ktPairType ktArrayOf(ktPairType::Kind kind, int length = 0, bool atLeast = false) {
    return ktPairType{kind, true, length, atLeast};
}

// What a pair's text stands for beyond its type, for readers of the tables
// that do not run the command: the server opens files only inside its
// folders, the reference marks paths and code.
enum class ktPairRole { Value, FilePath, PythonCode };
const char* ktPairRoleName(ktPairRole role);  // "value", "file path", "python code"

// Where the state JSON (docs/state-json.md) holds the value a property pair
// sets, so that the value before a command ran can be read back and a
// command that restores it made (the browser viewer's undo). `scope` is
// what the pointer starts from: "viewer" (the active viewer's entry), the
// name of an identification pair (the object of the viewer's tree it names),
// "threshold" (the threshold of the command's "PropertyName" and
// "PropertyType" in its display), "plot", "series" or "plotAxis" (what
// "PlotID", "CurveID" and "AxisID" name); `pointer` is a JSON pointer into
// it; `form` says how the value found becomes the pair's text.
struct ktReadBack {
    enum Form {
        None,       // not read back: a command with this pair cannot be undone
        Value,      // the value as the pair's text ("true", 0.5, "{1,2,3}")
        Date,       // a date "2020/01/01" as {2020,1,1}
        Opposite,   // nothing read: the opposite of the value given takes it back (angles that add up)
        BoxOrGrid,  // the IJK box; when never set ("ijkExtentsSet" false), the whole grid of the display's model
        Cursor,     // the plot's cursor: {viewer,display} it follows, {} when none
        Position,   // the series' place among its plot's series
    };
    Form form = None;
    const char* scope = nullptr;
    const char* pointer = nullptr;
    // For one end of a range whose only way back to an end not set clears
    // both: the action pair that clears the range. Such pairs are undone
    // together by clearing the range and setting again the ends that were set.
    const char* clearedBy = nullptr;
};
constexpr ktReadBack ktStateAt(const char* scope, const char* pointer, ktReadBack::Form form = ktReadBack::Value,
                               const char* clearedBy = nullptr) {
    return ktReadBack{form, scope, pointer, clearedBy};
}

// One declared pair: its exact (case-sensitive) name, type, a one-line
// meaning and its role; for a property pair, where its value can be read
// back. Every identification pair is required (ReadIDs fails without it);
// property pairs are optional.
struct ktPairDecl {
    const char* name;
    ktPairType type;
    const char* meaning;
    ktPairRole role = ktPairRole::Value;
    ktReadBack readBack{};
};

// The same declaration with another role: ktAs(ktPairRole::FilePath, {...}).
constexpr ktPairDecl ktAs(ktPairRole role, ktPairDecl decl) {
    decl.role = role;
    return decl;
}

// Every command's description: identification pairs in the order the
// command reads them, then its property pairs.
struct ktCommandPairs {
    std::vector<ktPairDecl> ids;
    std::vector<ktPairDecl> props;
    const ktPairDecl* FindProp(const CString& name) const;
    const ktPairDecl* FindID(const CString& name) const;
    // The declaration of `name` in the identification list or the property
    // list; null when the list declares none.
    const ktPairDecl* Find(bool idList, const CString& name) const;
};

// One pair of a class whose value names files.
struct ktPathPair {
    bool idList;  // an identification pair, else a property pair
    const ktPairDecl* decl;
};
// The pairs of `className` whose role is `role`, ids first.
std::vector<ktPathPair> PairsWithRole(const CString& className, ktPairRole role);
// The files a pair (of the identification list when `idList`) names, split
// as its command splits the value: one path for a text pair, the elements of
// a text array ("{a,b}"). Empty when the class declares no file path pair of
// that name in that list.
std::vector<CString> FilePathsOf(const CString& className, bool idList, const CString& name, const CString& value);

// Descriptions by class name, filled by static initialisation next to the
// registry; null for a class that declares none.
const ktCommandPairs* FindCommandPairs(const CString& className);
void RegisterCommandPairs(const char* className, ktCommandPairs pairs);

// A property pair of a command whose target (or working context) is C:
// `apply` decodes the value and applies it; false ends the walk.
template <class C>
struct ktPairRule {
    ktPairDecl decl;
    std::function<bool(C&, const ktPropPair&)> apply;
};

// The same rule, its value read back from the state as `back` says:
// ktReadsBack(ktStateAt("viewer", "/camera/perspective"), P::Boolean(...)).
template <class C>
ktPairRule<C> ktReadsBack(ktReadBack back, ktPairRule<C> rule) {
    rule.decl.readBack = back;
    return rule;
}

// The kind a C++ value type decodes as.
template <class T>
constexpr ktPairType::Kind ktPairKindOf() {
    static_assert(std::is_same_v<T, bool> || std::is_same_v<T, int> || std::is_same_v<T, float> ||
                      std::is_same_v<T, CString>,
                  "pairs decode as bool, int, float or text");
    if constexpr (std::is_same_v<T, bool>) return ktPairType::Boolean;
    if constexpr (std::is_same_v<T, int>) return ktPairType::Integer;
    if constexpr (std::is_same_v<T, float>) return ktPairType::Float;
    return ktPairType::Text;
}

// The decoded form of an array of E.
template <class E>
struct ktArrayType {
    using type = CArray<E>;
};
template <>
struct ktArrayType<CString> {
    using type = CStringArray;
};

// Builders of the rows of a table over C. Scalars decode leniently as pairs
// do (0, false when the text is not one); arrays strictly (a bad element
// raises ktProp::ktProp_Error, which fails the command).
template <class C>
struct ktPairs {
    using Rule = ktPairRule<C>;

    template <class T>
    static Rule Scalar(const char* name, void (*set)(C&, T), const char* meaning) {
        return {{name, ktScalar(ktPairKindOf<T>()), meaning}, [set](C& target, const ktPropPair& pair) {
                    T value{};
                    pair.GetValue(value);
                    set(target, value);
                    return true;
                }};
    }
    static Rule Boolean(const char* name, void (*set)(C&, bool), const char* meaning) {
        return Scalar<bool>(name, set, meaning);
    }
    static Rule Integer(const char* name, void (*set)(C&, int), const char* meaning) {
        return Scalar<int>(name, set, meaning);
    }
    static Rule Float(const char* name, void (*set)(C&, float), const char* meaning) {
        return Scalar<float>(name, set, meaning);
    }
    static Rule Text(const char* name, void (*set)(C&, const CString&), const char* meaning) {
        return {{name, ktScalar(ktPairType::Text), meaning}, [set](C& target, const ktPropPair& pair) {
                    set(target, pair.GetValue());
                    return true;
                }};
    }
    // The same straight onto a setter of C.
    template <class R>
    static Rule Boolean(const char* name, R (C::*set)(bool), const char* meaning) {
        return Member<bool>(name, set, meaning);
    }
    template <class R>
    static Rule Integer(const char* name, R (C::*set)(int), const char* meaning) {
        return Member<int>(name, set, meaning);
    }
    template <class R>
    static Rule Float(const char* name, R (C::*set)(float), const char* meaning) {
        return Member<float>(name, set, meaning);
    }
    template <class R>
    static Rule Text(const char* name, R (C::*set)(const CString&), const char* meaning) {
        return {{name, ktScalar(ktPairType::Text), meaning}, [set](C& target, const ktPropPair& pair) {
                    (target.*set)(pair.GetValue());
                    return true;
                }};
    }
    // An array of any length; E is bool, int, float or CString.
    template <class E>
    static Rule Array(const char* name, void (*set)(C&, const typename ktArrayType<E>::type&), const char* meaning) {
        return {{name, ktArrayOf(ktPairKindOf<E>()), meaning}, [set](C& target, const ktPropPair& pair) {
                    typename ktArrayType<E>::type values;
                    pair.GetValue(values);
                    set(target, values);
                    return true;
                }};
    }
    // An array of exactly `length` elements; another length is not applied.
    template <class E>
    static Rule Fixed(const char* name, int length, void (*set)(C&, const typename ktArrayType<E>::type&),
                      const char* meaning) {
        return {{name, ktArrayOf(ktPairKindOf<E>(), length), meaning},
                [set, length](C& target, const ktPropPair& pair) {
                    typename ktArrayType<E>::type values;
                    pair.GetValue(values);
                    if (values.GetSize() == length) set(target, values);
                    return true;
                }};
    }
    // A pair whose value is not read: its presence is the action.
    static Rule Action(const char* name, void (*act)(C&), const char* meaning) {
        return {{name, ktScalar(ktPairType::None), meaning}, [act](C& target, const ktPropPair&) {
                    act(target);
                    return true;
                }};
    }
    // Anything else: `apply` decodes by itself and says whether the walk
    // goes on.
    static Rule Custom(const char* name, ktPairType type, bool (*apply)(C&, const ktPropPair&), const char* meaning,
                       ktPairRole role = ktPairRole::Value) {
        return {{name, type, meaning, role}, apply};
    }

private:
    template <class T, class S>
    static Rule Member(const char* name, S set, const char* meaning) {
        return {{name, ktScalar(ktPairKindOf<T>()), meaning}, [set](C& target, const ktPropPair& pair) {
                    T value{};
                    pair.GetValue(value);
                    (target.*set)(value);
                    return true;
                }};
    }
};

// Applies a property list to `target` in the list's order: names compare
// exactly with the table's, an unknown name is ignored, a repeated one is
// applied again. The count is read again before every step. Returns false
// when a rule stopped the walk.
template <class C, std::size_t N>
bool ApplyPairs(const ktProp& list, C& target, const ktPairRule<C> (&rules)[N]) {
    for (int i = 0; i < list.GetPairNumber(); ++i) {
        AUptr<ktPropPair> pair = list.GetPair(i, false);
        if (!pair) continue;
        const CString name = pair->GetName();
        for (const ktPairRule<C>& rule : rules) {
            if (name != rule.decl.name) continue;
            if (!rule.apply(target, *pair)) return false;
            break;
        }
    }
    return true;
}

// Reads one identification pair into `value`; logs "获取命令%s的ID参数 %s 失败"
// through `loger` and returns false when it is missing.
bool GetIDValue(const ktCommand* command, const CString& name, CString& value, AUptr<CLoger> loger);
bool GetIDValue(const ktCommand* command, const CString& name, int& value, AUptr<CLoger> loger);
bool GetIDValue(const ktCommand* command, const CString& name, bool& value, AUptr<CLoger> loger);
bool GetIDValue(const ktCommand* command, const CString& name, CStringArray& value, AUptr<CLoger> loger);

// One identification pair bound by name to the variable it is read into.
struct ktIDBinding {
    ktIDBinding(const char* pairName, CString& text) : name(pairName), type(ktScalar(ktPairType::Text)), target(&text) {}
    ktIDBinding(const char* pairName, int& number)
        : name(pairName), type(ktScalar(ktPairType::Integer)), target(&number) {}
    ktIDBinding(const char* pairName, bool& flag) : name(pairName), type(ktScalar(ktPairType::Boolean)), target(&flag) {}
    ktIDBinding(const char* pairName, CStringArray& texts)
        : name(pairName), type(ktArrayOf(ktPairType::Text)), target(&texts) {}
    const char* name;
    ktPairType type;  // kind and array only
    void* target;
};

// Reads the identification pairs declared in `ids` into the variables bound
// to their names, in the table's order; at the first missing one logs
// "获取命令%s的ID参数 %s 失败" through `loger` and returns false. A text
// array with fewer elements than its declared least length is refused with
// a message naming the pair. Every declared pair must be bound once, to a
// variable of its type, and nothing else (a programming error otherwise).
bool ReadIDs(const ktCommand* command, AUptr<CLoger> loger, const ktPairDecl* ids, std::size_t count,
             std::initializer_list<ktIDBinding> bindings);
template <std::size_t N>
bool ReadIDs(const ktCommand* command, AUptr<CLoger> loger, const ktPairDecl (&ids)[N],
             std::initializer_list<ktIDBinding> bindings) {
    return ReadIDs(command, loger, ids, N, bindings);
}

// The declarations of a table, for a command's description.
template <std::size_t N>
std::vector<ktPairDecl> Specs(const ktPairDecl (&ids)[N]) {
    return std::vector<ktPairDecl>(ids, ids + N);
}
template <class C, std::size_t N>
std::vector<ktPairDecl> Specs(const ktPairRule<C> (&rules)[N]) {
    std::vector<ktPairDecl> decls;
    for (const ktPairRule<C>& rule : rules) decls.push_back(rule.decl);
    return decls;
}

// Registers the description of a command class; the viewer commands'
// "ViewerID" comes first by itself (see ktCommandViewer).
struct ktCommandPairsRegistrar {
    ktCommandPairsRegistrar(const char* className, std::vector<ktPairDecl> inherited, std::vector<ktPairDecl> ids,
                            std::vector<ktPairDecl> props);
};

#define KT_DESCRIBE_COMMAND(ClassName, ids, props)                                               \
    static const ktCommandPairsRegistrar ClassName##_pairs(#ClassName, ktInheritedIDs<ClassName>(), \
                                                           ids, props);
