// The folders a session's commands may open files in, and the check of a
// command's file-path pairs against them, read as the command reads them.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

class ktCommand;

namespace serve {

class FolderGuard {
public:
    // A folder as the file system resolves it; a missing folder is ignored.
    void Allow(const std::filesystem::path& folder);
    // True when `file`, resolved (links followed), lies inside a folder.
    bool Allows(const std::string& file) const;
    std::vector<std::string> Folders() const;

    // Every file a path pair of `command` names, decoded by the pair's
    // declared type exactly as the command decodes it (a text array is split
    // as the command splits it); false with `error` naming the pair and the
    // file at the first one outside the folders.
    bool CheckCommand(const ktCommand& command, std::string& error) const;

private:
    std::set<std::filesystem::path> m_folders;
};

}  // namespace serve
