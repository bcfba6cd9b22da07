// Temporary files of the process that must not outlive it: they are
// created with their final mode (0600) in the temporary folder under a name
// that carries the process ID, removed when their guard ends, removed as
// well when the process is ended by SIGINT or SIGTERM (the handlers remove
// them and then do what the signal did before), and removed by a later
// process when the one that made them has died (SIGKILL, a crash).
#pragma once

#include <string>

class AfxTempFile {
public:
    // A new file "<folder>/<prefix><pid>-XXXXXX" (mkstemp: exclusive, 0600)
    // in the temporary folder ($TMPDIR or /tmp); first removes the files of
    // that prefix that belong to this user and to processes that no longer
    // run. Path() is empty when the file could not be made.
    explicit AfxTempFile(const char* prefix);
    ~AfxTempFile();
    AfxTempFile(const AfxTempFile&) = delete;
    AfxTempFile& operator=(const AfxTempFile&) = delete;

    const std::string& Path() const { return m_path; }
    int Descriptor() const { return m_fd; }
    // The descriptor passes to the caller (who closes it); the file stays
    // the guard's to remove.
    int Release();

    // Removes the stale files of `prefix` in `folder` (see above); returns
    // how many were removed.
    static int RemoveStale(const std::string& folder, const char* prefix);

private:
    int m_fd = -1;
    int m_slot = -1;
    std::string m_path;
};
