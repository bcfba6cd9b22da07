#include "FolderGuard.h"

#include "ktCommand.h"
#include "ktPairTable.h"
#include "ktProp.h"

namespace serve {

namespace fs = std::filesystem;

namespace {

// The pairs that name files a command opens.
struct PathPair {
    const char* command;
    const char* pair;
};
const PathPair kPathPairs[] = {{"ktCommandImportGridInit", "PathName"},
                               {"ktCommandImportRecurWell", "PathName"},
                               {"ktCommandImportTestWell", "PathName"},
                               {"ktCommandPropertyEdit", "PythonFile"}};

// True when `path` lies inside `root`, both as the file system resolves
// them, so that no "..", link or mount leads out.
bool IsInside(const fs::path& root, const fs::path& path) {
    auto r = root.begin(), p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // a trailing separator
        if (p == path.end() || *r != *p) return false;
    }
    return true;
}

// The files one pair names, decoded as its declaration says.
std::vector<std::string> FilesOf(const ktPropPair& pair, const ktPairDecl* decl) {
    std::vector<std::string> files;
    if (decl && decl->type.array) {
        CStringArray paths;
        pair.GetValue(paths);
        for (int i = 0; i < paths.GetSize(); ++i) files.push_back(paths[i].str());
    } else {
        CString path;
        pair.GetValue(path);
        files.push_back(path.str());
    }
    return files;
}

}  // namespace

void FolderGuard::Allow(const fs::path& folder) {
    std::error_code ec;
    const fs::path canonical = fs::canonical(folder, ec);
    if (!ec) m_folders.insert(canonical);
}

bool FolderGuard::Allows(const std::string& file) const {
    if (file.empty()) return false;
    std::error_code ec;
    const fs::path absolute = fs::absolute(file, ec);
    if (ec) return false;
    const fs::path resolved = fs::weakly_canonical(absolute, ec);
    if (ec) return false;
    for (const fs::path& folder : m_folders)
        if (IsInside(folder, resolved)) return true;
    return false;
}

std::vector<std::string> FolderGuard::Folders() const {
    std::vector<std::string> out;
    for (const fs::path& f : m_folders) out.push_back(f.string());
    return out;
}

bool FolderGuard::CheckCommand(const ktCommand& command, std::string& error) const {
    const CString className = command.GetClassName();
    const ktCommandPairs* table = FindCommandPairs(className);
    for (const PathPair& rule : kPathPairs) {
        if (className != rule.command) continue;
        const CString name(rule.pair);
        const bool isID = table && table->FindID(name);
        const ktProp* list = isID ? command.GetID() : command.GetProp();
        const ktPairDecl* decl = table ? (isID ? table->FindID(name) : table->FindProp(name)) : nullptr;
        // Every pair of that name: a text pair given twice is kept twice.
        for (int i = 0; list && i < list->GetPairNumber(); ++i) {
            AUptr<ktPropPair> pair = list->GetPair(i, false);
            if (!pair || pair->GetName() != name) continue;
            for (const std::string& file : FilesOf(*pair, decl))
                if (!Allows(file)) {
                    error = "pair " + name.str() + ": " + file + " is outside the folders this server may open files in";
                    return false;
                }
        }
    }
    return true;
}

}  // namespace serve
