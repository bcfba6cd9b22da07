// Logger and progress reporter of a console host: one line per message
// ("info: ", "question: ", "warning: ", "error: ") and the progress on
// stderr, the progress as a live bar on a terminal and plain lines otherwise.
// Messages are diagnostics: standard output is left to a program's results.
#pragma once

#include <chrono>
#include <cstdio>

#include "Loger.h"

class ConsoleBatch;

class CConsoleLoger : public CLoger {
public:
    // Without `showInformation` (a quiet run) information messages are
    // dropped; questions, warnings and errors are always written.
    explicit CConsoleLoger(std::FILE* out = stderr, bool showInformation = true)
        : m_out(out), m_showInformation(showInformation) {}

protected:
    int OnInfomation(const CString& text) override { return m_showInformation ? Write("info", text) : 0; }
    int OnQuestion(const CString& text) override { return Write("question", text); }
    int OnWarning(const CString& text) override { return Write("warning", text); }
    int OnError(const CString& text) override { return Write("error", text); }

private:
    int Write(const char* kind, const CString& text);
    std::FILE* m_out;
    bool m_showInformation;
};

class CConsoleProgresser : public CProgresser {
public:
    explicit CConsoleProgresser(std::FILE* out = stderr);
    void BeginReport(const CString& text) override;
    void Reporting(const CString& text, int percent) override;
    void EndReport(const CString& text) override;

private:
    std::FILE* m_out;
    bool m_live;
    ConsoleBatch* m_batch = nullptr;  // the lines of a stream that is no terminal
    bool m_barShown = false;
    std::chrono::steady_clock::time_point m_lastDrawn;
};
