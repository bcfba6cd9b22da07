// Test doubles of the host services: a logger and a progress reporter that
// keep what they were given.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Loger.h"

// The four logging hooks all end in Keep, which appends type and text to one list in call order;
// the query methods scan that list and leave it unchanged. Nothing here empties it, so a test of a
// later stage still sees earlier messages unless it clears the list itself. The progress double
// likewise turns its calls into tagged strings in one list, so a test can compare a whole
// sequence.
class RecordingLoger : public CLoger {
public:
    std::vector<std::pair<int, std::string>> messages;

    // Matches the whole text, not a part: a longer message that contains it does not count.
    bool Has(int type, const std::string& text) const {
        for (const auto& m : messages)
            if (m.first == type && m.second == text) return true;
        return false;
    }
    std::vector<std::string> Errors() const { return OfType(Error); }
    std::vector<std::string> Infos() const { return OfType(Infomation); }
    std::vector<std::string> Warnings() const { return OfType(Warning); }
    std::vector<std::string> OfType(int type) const {
        std::vector<std::string> out;
        for (const auto& m : messages)
            if (m.first == type) out.push_back(m.second);
        return out;
    }

protected:
    int OnInfomation(const CString& text) override { return Keep(Infomation, text); }
    int OnQuestion(const CString& text) override { return Keep(Question, text); }
    int OnWarning(const CString& text) override { return Keep(Warning, text); }
    int OnError(const CString& text) override { return Keep(Error, text); }

private:
    int Keep(int type, const CString& text) {
        messages.emplace_back(type, text.str());
        return 0;
    }
};

class RecordingProgresser : public CProgresser {
public:
    // "begin:TEXT", "report:TEXT:PERCENT", "end:TEXT"
    std::vector<std::string> events;
    void BeginReport(const CString& text) override { events.push_back("begin:" + text.str()); }
    void Reporting(const CString& text, int percent) override {
        events.push_back("report:" + text.str() + ":" + std::to_string(percent));
    }
    void EndReport(const CString& text) override { events.push_back("end:" + text.str()); }
};
