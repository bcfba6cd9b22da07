/*
 * Keeps a set of folders in resolved form and decides whether a file path, or each file that a
 * command's pairs name, falls inside one of them. Folders are added first; with none added, no
 * path is allowed. The command check decodes its pairs through FilePathsOf and puts each resulting
 * path to the same test as a single file.
 */
#include "FolderGuard.h"

#include "ktCommand.h"
#include "ktPairTable.h"
#include "ktProp.h"

namespace serve {

namespace fs = std::filesystem;

namespace {

// True when `path` lies inside `root`, both as the file system resolves
// them, so that no "..", link or mount leads out.
bool IsInside(const fs::path& root, const fs::path& path) {
    auto r = root.begin(), p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // a trailing separator
        // Whole path components are compared, so /data/ab is not inside /data/a, while a root
        // counts as inside itself.
        if (p == path.end() || *r != *p) return false;
    }
    return true;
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
    // weakly_canonical also accepts a path whose last parts do not exist yet, so a file about to
    // be written can be tested, which canonical would refuse.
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
    for (const bool idList : {true, false}) {
        const ktProp* list = idList ? command.GetID() : command.GetProp();
        // Every pair: a text pair given twice is kept twice.
        for (int i = 0; list && i < list->GetPairNumber(); ++i) {
            AUptr<ktPropPair> pair = list->GetPair(i, false);
            if (!pair) continue;
            for (const CString& file : FilePathsOf(className, idList, pair->GetName(), pair->GetValue()))
                if (!Allows(file.str())) {
                    error = "pair " + pair->GetName().str() + ": " + file.str() +
                            " is outside the folders this server may open files in";
                    return false;
                }
        }
    }
    return true;
}

}  // namespace serve
