/*
 * Turns the pair declarations of the registered command classes into three outputs and uses the
 * same declarations to check a command file. The JSON reference is built directly from the tables,
 * and the Markdown is rendered from that JSON, so a key renamed in one must be renamed in the
 * other. The dictionary words come straight from the tables. The file check stands apart: it walks
 * the records of a file and looks up each class and pair name.
 */
#include "ktCommandReference.h"

#include <filesystem>
#include <set>

#include "ktCommandFile.h"
#include "ktCommand.h"
#include "ktCommandViewer.h"

namespace {

// Whether a pair is required is not part of its declaration; the caller decides it from the list
// the pair stands in.
nlohmann::json PairJson(const ktPairDecl& decl, bool required) {
    return {{"name", decl.name},
            {"type", decl.type.Describe()},
            {"meaning", decl.meaning},
            {"kind", ktPairType::KindName(decl.type.kind)},
            {"array", decl.type.array},
            {"length", decl.type.length},
            {"atLeast", decl.type.atLeast},
            {"role", ktPairRoleName(decl.role)},
            {"required", required}};
}

// Markdown table cells hold no bar.
std::string Cell(const std::string& text) {
    // Only the bar is escaped, with a backslash before it; other characters pass unchanged.
    std::string out;
    for (char c : text) out += c == '|' ? std::string("\\|") : std::string(1, c);
    return out;
}

// A registered class without a table gets one shared empty table, so callers can loop without a
// null check. It is static because a reference to it is returned.
const ktCommandPairs& PairsOf(const CString& className) {
    static const ktCommandPairs none;
    const ktCommandPairs* pairs = FindCommandPairs(className);
    return pairs ? *pairs : none;
}

}  // namespace

nlohmann::json CommandReferenceJson() {
    nlohmann::json commands = nlohmann::json::array();
    const CStringArray names = ktCommand::GetRegisteredClassNames();
    for (int i = 0; i < names.GetSize(); ++i) {
        const ktCommandPairs& pairs = PairsOf(names[i]);
        nlohmann::json ids = nlohmann::json::array(), props = nlohmann::json::array();
        // ReadIDs fails without any identification pair; property pairs are
        // all optional.
        for (const ktPairDecl& decl : pairs.ids) ids.push_back(PairJson(decl, true));
        for (const ktPairDecl& decl : pairs.props) props.push_back(PairJson(decl, false));
        // The viewer flag depends on the first identification pair alone. The emptiness test must
        // come first, as it guards ids[0]; std::string makes the comparison one of text, not of
        // pointers.
        const bool viewer = !pairs.ids.empty() && std::string(pairs.ids[0].name) == ktCommandViewer::kViewerIDs[0].name;
        commands.push_back({{"class", names[i].str()}, {"viewer", viewer}, {"ids", ids}, {"props", props}});
    }
    return {{"format", 1}, {"commands", commands}};
}

std::string CommandReferenceMarkdown() {
    std::string out;
    const nlohmann::json reference = CommandReferenceJson();
    for (const nlohmann::json& command : reference["commands"]) {
        out += "## `" + command["class"].get<std::string>() + "`\n\n";
        out += "| Pair | List | Type | Meaning |\n|---|---|---|---|\n";
        // The key doubles as the source of the List column: its first letter 'i' gives "id",
        // otherwise "prop".
        for (const char* list : {"ids", "props"})
            for (const nlohmann::json& pair : command[list])
                out += "| \"" + Cell(pair["name"]) + "\" | " + (list[0] == 'i' ? "id" : "prop") + " | " +
                       Cell(pair["type"]) + " | " + Cell(pair["meaning"]) + " |\n";
        out += "\n";
    }
    return out;
}

std::vector<std::string> CommandDictionaryWords() {
    // The set both sorts the words and drops repeats: "PlotID", declared by several commands,
    // comes out once.
    std::set<std::string> words;
    const CStringArray names = ktCommand::GetRegisteredClassNames();
    for (int i = 0; i < names.GetSize(); ++i) {
        words.insert(names[i].str());
        const ktCommandPairs& pairs = PairsOf(names[i]);
        for (const ktPairDecl& decl : pairs.ids) words.insert(decl.name);
        for (const ktPairDecl& decl : pairs.props) words.insert(decl.name);
    }
    return std::vector<std::string>(words.begin(), words.end());
}

bool CheckCommandFile(const CString& file, std::vector<ktUnknownPair>& unknown, std::string& error) {
    // The reader of playback, so that the check refuses what playback
    // refuses; an unregistered class is listed instead.
    ktCommandFile records;
    error.clear();
    const bool read = records.Read(
        file,
        [&](const CString& message) {
            // Puts a line break between messages only where the previous one did not end with one,
            // so no blank lines arise.
            if (!error.empty() && error.back() != '\n') error += '\n';
            error += message.str();
        },
        false);
    if (!read) return false;
    for (int r = 0; r < records.Size(); ++r) {
        const CString className = records.ClassName(r);
        // Uses the raw lookup, not PairsOf, because a missing table must be told apart from an
        // empty one.
        const ktCommandPairs* pairs = FindCommandPairs(className);
        if (!ktCommand::FindRuntimeClass(className) || !pairs) {
            // An unknown class gives one entry and its pairs are skipped, having no table to be
            // checked against. Record index 0 is reported as 1.
            unknown.push_back({r + 1, className.str(), "", className.str()});
            continue;
        }
        records.ForEachPair(r, [&](bool id, const CString& name) {
            if (!pairs->Find(id, name)) unknown.push_back({r + 1, className.str(), id ? "id_pair" : "prop_pair", name.str()});
        });
    }
    return true;
}
