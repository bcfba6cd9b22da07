#include "ConsoleLoger.h"

#include <unistd.h>

#include <string>

#include "TextOut.h"

int CConsoleLoger::Write(const char* kind, const CString& text) {
    // On a terminal the progress bar may hold the line: the message takes
    // it, the next report draws the bar again below.
    const char* clearLine = isatty(fileno(m_out)) ? "\r\x1b[K" : "";
    std::fprintf(m_out, "%s%s: %s\n", clearLine, kind, AfxTextToUtf8(text.str()).c_str());
    std::fflush(m_out);
    return 0;
}

CConsoleProgresser::CConsoleProgresser(std::FILE* out) : m_out(out), m_live(isatty(fileno(out)) != 0) {}

void CConsoleProgresser::BeginReport(const CString& text) {
    std::fprintf(m_out, "%s\n", AfxTextToUtf8(text.str()).c_str());
    std::fflush(m_out);
}

void CConsoleProgresser::Reporting(const CString& text, int percent) {
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    if (m_live) {
        const int width = 30;
        int filled = percent * width / 100;
        std::fprintf(m_out, "\r[%.*s%*s] %3d%% %s\x1b[K", filled, "##############################",
                     width - filled, "", percent, AfxTextToUtf8(text.str()).c_str());
        m_barShown = true;
        std::fflush(m_out);
    } else {
        // One line per report, written at once (a playback reports every
        // command): built here and handed over in one write, not formatted
        // through stdio.
        char number[8];
        const int length = std::snprintf(number, sizeof number, "%3d%% ", percent);
        std::string line(number, static_cast<size_t>(length));
        line += AfxTextToUtf8(text.str());
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), m_out);
        std::fflush(m_out);
    }
}

void CConsoleProgresser::EndReport(const CString& text) {
    if (m_barShown) std::fprintf(m_out, "\n");
    m_barShown = false;
    std::fprintf(m_out, "%s\n", AfxTextToUtf8(text.str()).c_str());
    std::fflush(m_out);
}
