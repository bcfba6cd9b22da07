/*
 * Makes temporary files and records their paths in a fixed table that the signal handler walks to
 * unlink them. The constructor first sweeps stale files, then creates and registers the new one
 * with both signals blocked; the destructor closes, unlinks and frees the slot in that order. The
 * handlers are installed with the first registration, and the dispositions they replace are saved
 * so that RemoveAll can pass the signal on. The mutex orders threads that change the table, while
 * the handler reads it without locking.
 */
#include "TempFiles.h"

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace {

// What the signal handlers see: fixed slots, so that they need neither
// locks nor allocation.
const int kSlots = 16;
char g_paths[kSlots][4096];
volatile sig_atomic_t g_used[kSlots];
struct sigaction g_previous[2];
const int kSignals[2] = {SIGINT, SIGTERM};
std::mutex g_mutex;

void RemoveAll(int signal) {
    for (int i = 0; i < kSlots; ++i)
        if (g_used[i]) unlink(g_paths[i]);
    for (int s = 0; s < 2; ++s) {
        if (kSignals[s] != signal) continue;
        const struct sigaction& previous = g_previous[s];
        if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) return;
        if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL) {
            previous.sa_handler(signal);
            return;
        }
        if (previous.sa_flags & SA_SIGINFO) {
            // A handler of the host's that wants the details gets none.
            previous.sa_sigaction(signal, nullptr, nullptr);
            return;
        }
        // The default: end the process by the signal, as it would have.
        struct sigaction fallback = {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(signal, &fallback, nullptr);
        // The signal is blocked while its handler runs, so this raise takes effect when the
        // handler returns, now with the default action.
        raise(signal);
    }
}

void OnSignal(int signal) { RemoveAll(signal); }

void InstallHandlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int s = 0; s < 2; ++s) {
        struct sigaction action = {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        sigaction(kSignals[s], &action, &g_previous[s]);
    }
}

int Register(const std::string& path) {
    // The path and its terminating zero must fit a slot, so 4095 bytes is the longest accepted.
    if (path.size() >= sizeof g_paths[0]) return -1;
    std::lock_guard<std::mutex> lock(g_mutex);
    InstallHandlers();
    for (int i = 0; i < kSlots; ++i) {
        if (g_used[i]) continue;
        // Copied before the flag is set, because RemoveAll reads any slot whose flag is nonzero.
        std::memcpy(g_paths[i], path.c_str(), path.size() + 1);
        g_used[i] = 1;
        return i;
    }
    return -1;
}

void Unregister(int slot) {
    if (slot < 0) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_used[slot] = 0;
}

}  // namespace

int AfxTempFile::RemoveStale(const std::string& folder, const char* prefix) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return 0;
    const size_t prefixLength = std::strlen(prefix);
    int removed = 0;
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strncmp(name, prefix, prefixLength) != 0) continue;
        const char* digits = name + prefixLength;
        char* end = nullptr;
        const long pid = std::strtol(digits, &end, 10);
        // With the prefix "ab-", the name "ab-123-x" yields 123 and stops at the dash; "ab-x" has
        // no digits and is skipped, as is a file of this very process.
        if (end == digits || *end != '-' || pid <= 0 || pid == getpid()) continue;
        // Signal 0 delivers nothing and only tests whether the process exists; ESRCH alone proves
        // it gone.
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // runs, or cannot tell
        const std::string path = folder + "/" + name;
        struct stat info;
        // lstat does not follow a symbolic link, so a link fails the regular-file test.
        if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != getuid()) continue;
        if (unlink(path.c_str()) == 0) ++removed;
    }
    closedir(dir);
    return removed;
}

AfxTempFile::AfxTempFile(const char* prefix) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) return;
    RemoveStale(folder.string(), prefix);
    std::string pattern = (folder / (std::string(prefix) + std::to_string(getpid()) + "-XXXXXX")).string();
    // Blocked while the file is made and registered, so that a signal
    // cannot come between the two.
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    m_fd = mkstemp(&pattern[0]);
    if (m_fd >= 0) {
        m_path = pattern;
        m_slot = Register(m_path);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

AfxTempFile::~AfxTempFile() {
    if (m_fd >= 0) close(m_fd);
    if (!m_path.empty()) unlink(m_path.c_str());
    // The slot is freed last, so a signal arriving before the unlink still finds the path.
    Unregister(m_slot);
}

int AfxTempFile::Release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}
