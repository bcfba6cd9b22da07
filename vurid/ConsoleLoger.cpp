#include "ConsoleLoger.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <vector>
#include <mutex>
#include <string>

#include "TextOut.h"

// The batches' clock: the kernel's coarse monotonic one (a few milliseconds
// fine, read without a system call at a fraction of the fine clock's cost),
// enough for a fifth of a second; a playback reads it for every line.
struct Clock {
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<Clock, duration>;
    static time_point now() {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
        return time_point(std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec));
    }
};

// The lines of a stream that is no terminal, handed over in batches while a
// report is open: a playback reports every command, and a write per line
// costs more than many commands. The same lines in the same order (messages
// and progress share the batch of their stream); a warning, an error, a
// question, the end of the outermost report and any line outside a report go
// out at once with everything before them; a line that comes a fifth of a
// second or more after the last write goes out at once too, and nothing
// waits beyond the process's exit. (A line may thus wait while one long
// command runs, until the next line.)
class ConsoleBatch {
public:
    static ConsoleBatch& Of(std::FILE* out) {
        static std::mutex lock;
        // Never destroyed (the exit flushes them), and held by a pointer in
        // static storage, so that they stay reachable to the end.
        static std::map<std::FILE*, ConsoleBatch*>* const batches = new std::map<std::FILE*, ConsoleBatch*>;
        std::lock_guard<std::mutex> guard(lock);
        ConsoleBatch*& batch = (*batches)[out];
        if (!batch) {
            batch = new ConsoleBatch(out);
            static const bool registered = std::atexit(FlushAll) == 0;
            (void)registered;
        }
        return *batch;
    }
    // Reports open on the stream: the end of the outermost one goes out at
    // once, the ends of those within it (a command's own) wait.
    int reports = 0;

    void Add(const std::string& line, bool now) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_pending += line;
        Added(now);
    }
    // `head` and `text` as UTF-8 and a line feed.
    void AddLine(const char* head, size_t headLength, const std::string& text, bool now) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_pending.append(head, headLength);
        if (AfxIsUtf8(text))
            m_pending += text;
        else
            m_pending += AfxTextToUtf8(text);
        m_pending += '\n';
        Added(now);
    }

private:
    void Added(bool now) {
        const Clock::time_point at = Clock::now();
        // Outside a report nothing waits: a line there may be what another
        // program watches for (a server's address).
        if (now || reports == 0 || m_pending.size() >= kMostPending || at - m_last >= kMostDelay) Write(at);
    }

    static constexpr size_t kMostPending = 64 * 1024;
    static constexpr std::chrono::milliseconds kMostDelay{200};

    explicit ConsoleBatch(std::FILE* out) : m_out(out), m_last(Clock::now()) { All().push_back(this); }
    static std::vector<ConsoleBatch*>& All() {
        static std::vector<ConsoleBatch*>* const all = new std::vector<ConsoleBatch*>;
        return *all;
    }
    static void FlushAll() {
        for (ConsoleBatch* batch : All()) {
            std::lock_guard<std::mutex> guard(batch->m_lock);
            batch->Write(Clock::now());
        }
    }
    void Write(Clock::time_point at) {
        m_last = at;
        if (m_pending.empty()) return;  // (a stream closed since is not touched)
        std::fwrite(m_pending.data(), 1, m_pending.size(), m_out);
        std::fflush(m_out);
        m_pending.clear();
    }

    std::FILE* m_out;
    std::mutex m_lock;
    std::string m_pending;
    Clock::time_point m_last;
};

int CConsoleLoger::Write(const char* kind, const CString& text) {
    std::string line = kind;
    line += ": ";
    line += AfxTextToUtf8(text.str());
    line += '\n';
    if (isatty(fileno(m_out))) {
        // On a terminal the progress bar may hold the line: the message
        // takes it, the next report draws the bar again below.
        std::fprintf(m_out, "\r\x1b[K%s", line.c_str());
        std::fflush(m_out);
    } else {
        ConsoleBatch::Of(m_out).Add(line, kind[0] != 'i');  // information may wait
    }
    return 0;
}

CConsoleProgresser::CConsoleProgresser(std::FILE* out) : m_out(out), m_live(isatty(fileno(out)) != 0) {}

void CConsoleProgresser::BeginReport(const CString& text) {
    if (!m_live) {
        // (Commands report too, each its own begin and end within a playback's.)
        if (!m_batch) m_batch = &ConsoleBatch::Of(m_out);
        ++m_batch->reports;
        m_batch->AddLine("", 0, text.str(), false);
        return;
    }
    std::fprintf(m_out, "%s\n", AfxTextToUtf8(text.str()).c_str());
    std::fflush(m_out);
}

void CConsoleProgresser::Reporting(const CString& text, int percent) {
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    if (m_live) {
        // A few updates a second are all a reader can follow; the last
        // (100 %) is always drawn.
        const auto now = std::chrono::steady_clock::now();
        if (m_barShown && percent < 100 && now - m_lastDrawn < std::chrono::milliseconds(250)) return;
        m_lastDrawn = now;
        const int width = 30;
        int filled = percent * width / 100;
        std::fprintf(m_out, "\r[%.*s%*s] %3d%% %s\x1b[K", filled, "##############################",
                     width - filled, "", percent, AfxTextToUtf8(text.str()).c_str());
        m_barShown = true;
        std::fflush(m_out);
    } else {
        // One line per report, handed over in batches; a playback makes one
        // per command, so it is put together in place ("%3d%% text").
        if (!m_batch) m_batch = &ConsoleBatch::Of(m_out);
        char line[5] = {' ', ' ', ' ', '%', ' '};
        for (int at = 2, rest = percent; at >= 0 && (rest > 0 || at == 2); --at, rest /= 10)
            line[at] = static_cast<char>('0' + rest % 10);
        m_batch->AddLine(line, sizeof line, text.str(), false);
    }
}

void CConsoleProgresser::EndReport(const CString& text) {
    if (!m_live) {
        if (!m_batch) m_batch = &ConsoleBatch::Of(m_out);
        m_batch->reports = std::max(0, m_batch->reports - 1);
        m_batch->AddLine("", 0, text.str(), m_batch->reports == 0);
        return;
    }
    if (m_barShown) std::fprintf(m_out, "\n");
    m_barShown = false;
    std::fprintf(m_out, "%s\n", AfxTextToUtf8(text.str()).c_str());
    std::fflush(m_out);
}
