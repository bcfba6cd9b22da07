// Logger and progress reporter of a console host: one line per message on
// stdout ("info: ", "question: ", "warning: ", "error: "), progress on stderr
// as a live bar on a terminal and plain lines otherwise.
#pragma once

#include <cstdio>

#include "Loger.h"

class CConsoleLoger : public CLoger {
public:
    explicit CConsoleLoger(std::FILE* out = stdout) : m_out(out) {}

protected:
    int OnInfomation(const CString& text) override { return Write("info", text); }
    int OnQuestion(const CString& text) override { return Write("question", text); }
    int OnWarning(const CString& text) override { return Write("warning", text); }
    int OnError(const CString& text) override { return Write("error", text); }

private:
    int Write(const char* kind, const CString& text);
    std::FILE* m_out;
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
    bool m_barShown = false;
};
