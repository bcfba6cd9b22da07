// Whether a file that the program would run (a command file may hold Python)
// can have been planted or changed by someone else, judged as ssh judges its
// own configuration files.
#pragma once

#include <string>

// True when `file` is a regular file (not a symbolic link) owned by this
// user or by root and writable by no one else, in folders that are all
// owned by this user or by root and writable by no one else, up to "/"; a
// folder that others may write but not rename in (sticky, as /tmp) passes.
// Otherwise false with the reason in `reason`, naming the file or folder.
bool IsSafeToRun(const std::string& file, std::string& reason);
