#include "FileSafety.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string Mode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// The fault of one file or folder as ssh's StrictModes sees it; "" when none.
std::string Fault(const std::string& path, const struct stat& st, bool folder) {
    const uid_t me = ::geteuid();
    if (st.st_uid != me && st.st_uid != 0)
        return path + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    // In a sticky folder only an entry's owner may rename or remove it.
    if (othersWrite && !(folder && (st.st_mode & S_ISVTX)))
        return path + " is writable by others (mode " + Mode(st.st_mode) + ")";
    return std::string();
}

}  // namespace

bool IsSafeToRun(const std::string& file, std::string& reason) {
    struct stat st;
    if (::lstat(file.c_str(), &st) != 0) {
        reason = file + " cannot be examined";
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        reason = file + " is a symbolic link";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = file + " is not a regular file";
        return false;
    }
    reason = Fault(file, st, false);
    if (!reason.empty()) return false;
    // The folders as they really are: a link among them is judged by what
    // it leads to.
    std::error_code ec;
    fs::path folder = fs::canonical(fs::absolute(fs::path(file)).parent_path(), ec);
    if (ec) {
        reason = fs::path(file).parent_path().string() + " cannot be examined";
        return false;
    }
    for (;;) {
        if (::stat(folder.c_str(), &st) != 0) {
            reason = folder.string() + " cannot be examined";
            return false;
        }
        reason = Fault(folder.string(), st, true);
        if (!reason.empty()) return false;
        if (folder == folder.root_path()) return true;
        folder = folder.parent_path();
    }
}
