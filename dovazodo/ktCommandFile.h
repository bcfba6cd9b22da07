// A command file read for playback or for a check: one reading through a
// reader adapter (the file is never written), every record checked as
// playback needs it, and the records kept compact (their texts in one
// buffer) until each command is created just before it runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "AUptr.h"
#include "XmlAdapter.h"
#include "afxstr.h"
#include "ktCommand.h"

class ktCommandFile {
public:
    // Receives each error message of a failed reading, in order: the fixed
    // message first, then why or where.
    using Report = std::function<void(const CString& message)>;

    // Reads and checks every record of `file`. False after reporting why it
    // cannot be played: "命令文件%s不存在", "命令文件%s格式不正确" (a file
    // that does not parse, with the reason: a torn end names the offset of
    // the cut and the whole records before it; a record whose first field is
    // not "commandname" or that holds nothing else; a field without "|"),
    // "命令%s缺少id标识" (no identification pair), "读取命令文件%s失败" (a
    // class that is not registered, when `knownClassesOnly`), or
    // "从命令文件%s中读取命令失败\n" (no record). Each record's fault is
    // followed by its place (number and line).
    bool Read(const CString& file, const Report& report, bool knownClassesOnly = true);

    int Size() const { return static_cast<int>(m_records.size()); }
    CString ClassName(int i) const { return Text(m_records[i].classAt, m_records[i].classLength); }
    long Line(int i) const { return m_records[i].line; }
    // The command of record i, created from its pairs; empty when its class
    // creates none.
    AUptr<ktCommand> Create(int i) const;
    // Calls `each` with every pair of record i in file order.
    void ForEachPair(int i, const std::function<void(bool id, const CString& name)>& each) const;

private:
    struct Pair {
        std::uint32_t nameAt, nameLength, valueAt, valueLength;
        bool id;
    };
    struct Record {
        std::uint32_t classAt, classLength, firstPair, pairCount;
        long line;
        // Found when the record was checked (null when it was not looked up).
        ktCommand::ktCommandRuntimeClass* runtimeClass;
    };

    bool Add(const CString& file, const Report& report, const CFieldText* fields, size_t count, int index,
             long line, bool knownClassesOnly);
    void Reserve(std::uintmax_t bytes);
    std::uint32_t Keep(const std::string& text, size_t from, size_t to, std::uint32_t& length, bool trim = true);
    CString Text(std::uint32_t at, std::uint32_t length) const {
        return CString(m_text.data() + at, static_cast<int>(length));
    }

    std::string m_text;
    std::vector<Pair> m_pairs;
    std::vector<Record> m_records;
};
