#include "ktCommandFile.h"

#include <algorithm>
#include <filesystem>
#include <limits>

#include "Messages.h"
#include "ktCommand.h"

// Keeps text[from, to), with `trim` without the white space at both ends
// (as CString::Trim takes it off).
std::uint32_t ktCommandFile::Keep(const std::string& text, size_t from, size_t to, std::uint32_t& length, bool trim) {
    while (trim && from < to && afx_detail::IsSpace(text[from])) ++from;
    while (trim && to > from && afx_detail::IsSpace(text[to - 1])) --to;
    const std::uint32_t at = static_cast<std::uint32_t>(m_text.size());
    length = static_cast<std::uint32_t>(to - from);
    m_text.append(text, from, to - from);
    return at;
}

bool ktCommandFile::Add(const CString& file, const Report& report, const CFieldText* fields, size_t count,
                        int index, long line, bool knownClassesOnly) {
    auto fail = [&](const char* format, const CString& a) { report(FormatString(format, a.GetString())); };
    // The second message of a record's failure: where it is and what is wrong.
    auto place = [&](const CString& what) {
        report(FormatString(AfxTr("命令文件%s的第%d个命令（第%ld行）：%s"), file.GetString(), index + 1, line,
                            what.GetString()));
    };
    if (count < 2 || fields[0].name != "commandname") {
        fail(AfxTr("命令文件%s格式不正确"), file);
        place(count == 0 || fields[0].name != "commandname"
                  ? CString(AfxTr("第一个字段不是commandname"))
                  : FormatString(AfxTr("命令%s没有id_pair或prop_pair字段"), fields[0].text.c_str()));
        return false;
    }
    if (m_text.size() > std::numeric_limits<std::uint32_t>::max() / 2) {
        fail(AfxTr("读取命令文件%s失败"), file);
        place(AfxTr("命令文件太大"));
        return false;
    }
    const size_t textBefore = m_text.size(), pairsBefore = m_pairs.size();
    auto undo = [&] {
        m_text.resize(textBefore);
        m_pairs.resize(pairsBefore);
        return false;
    };
    const std::string& className = fields[0].text;
    Record kept{};
    kept.line = line;
    kept.classAt = Keep(className, 0, className.size(), kept.classLength, false);
    kept.firstPair = static_cast<std::uint32_t>(m_pairs.size());
    bool hasId = false;
    for (size_t f = 1; f < count; ++f) {
        const std::string& text = fields[f].text;
        // As SplitPairText: at the last separator, both sides trimmed.
        const size_t separator = text.rfind(kPairSeparator);
        if (separator == std::string::npos) {
            fail(AfxTr("命令文件%s格式不正确"), file);
            place(FormatString(AfxTr("命令%s的字段%s没有分隔符%c：%s"), className.c_str(), fields[f].name.c_str(),
                                  kPairSeparator, text.c_str()));
            return undo();
        }
        const std::string& fieldName = fields[f].name;
        const bool id = fieldName == "id_pair";
        if (!id && fieldName != "prop_pair") continue;
        hasId = hasId || id;
        Pair pair{};
        pair.id = id;
        pair.nameAt = Keep(text, 0, separator, pair.nameLength);
        pair.valueAt = Keep(text, separator + 1, text.size(), pair.valueLength);
        m_pairs.push_back(pair);
    }
    if (!hasId) {
        fail(AfxTr("命令%s缺少id标识"), CString(className));
        place(FormatString(AfxTr("命令%s没有id_pair字段"), className.c_str()));
        return undo();
    }
    kept.runtimeClass = knownClassesOnly ? ktCommand::FindRuntimeClass(CString(className)) : nullptr;
    if (knownClassesOnly && !kept.runtimeClass) {
        fail(AfxTr("读取命令文件%s失败"), file);
        place(FormatString(AfxTr("没有名为%s的命令类"), className.c_str()));
        return undo();
    }
    kept.pairCount = static_cast<std::uint32_t>(m_pairs.size()) - kept.firstPair;
    m_records.push_back(kept);
    return true;
}

// Room for what a file of `bytes` bytes can hold at most, so that the kept
// texts and tables are not copied as they grow (each copy touches the
// memory afresh). Only what is filled takes memory; the room is capped, past
// it they grow as usual.
void ktCommandFile::Reserve(std::uintmax_t bytes) {
    constexpr std::uintmax_t kMostRoom = std::uintmax_t(1) << 30;
    if (bytes == static_cast<std::uintmax_t>(-1)) return;
    bytes = std::min(bytes, kMostRoom);
    m_text.reserve(static_cast<size_t>(bytes));
    // A pair's field takes some 20 bytes at the least ("<id_pair>a|</id_pair>"),
    // a record with its class name and one pair some 60 (files of shorter
    // names only grow them as usual).
    m_pairs.reserve(static_cast<size_t>(bytes / 20));
    m_records.reserve(static_cast<size_t>(bytes / 60));
}

AUptr<ktCommand> ktCommandFile::Create(int i) const {
    const Record& record = m_records[i];
    ktProp idList, propList;
    for (std::uint32_t p = record.firstPair; p < record.firstPair + record.pairCount; ++p) {
        const Pair& pair = m_pairs[p];
        (pair.id ? idList : propList)
            .AppendPair(Text(pair.nameAt, pair.nameLength), Text(pair.valueAt, pair.valueLength));
    }
    if (record.runtimeClass) return record.runtimeClass->CreateCommand(idList, propList);
    return ktCommand::CreateCommand(ClassName(i), idList, propList);
}

void ktCommandFile::ForEachPair(int i, const std::function<void(bool id, const CString& name)>& each) const {
    const Record& record = m_records[i];
    for (std::uint32_t p = record.firstPair; p < record.firstPair + record.pairCount; ++p)
        each(m_pairs[p].id, Text(m_pairs[p].nameAt, m_pairs[p].nameLength));
}

bool ktCommandFile::Read(const CString& file, const Report& report, bool knownClassesOnly) {
    auto fail = [&](const char* format) { report(FormatString(format, file.GetString())); };
    std::error_code missing;
    if (!std::filesystem::is_regular_file(std::filesystem::path(file.str()), missing)) {
        fail(AfxTr("命令文件%s不存在"));
        return false;
    }
    Reserve(std::filesystem::file_size(std::filesystem::path(file.str()), missing));
    CXMLAdapter adapter(CXMLAdapter::MODE_OPEN, file);
    if (!adapter.UseTableToRead(CXMLAdapter::TABLE_COMMAND)) {
        fail(AfxTr("命令文件%s格式不正确"));
        report(adapter.GetLastError());
        return false;
    }
    // One reading of the file: every record is checked and kept before any
    // command runs. Records appended to the file while it plays (a log
    // replayed into itself) are thus not read.
    bool made = true;
    const bool read = adapter.ForEachFieldList([&](const CFieldText* fields, size_t count, long line) {
        made = Add(file, report, fields, count, Size(), line, knownClassesOnly);
        return made;
    });
    if (!made) return false;
    if (!read) {
        fail(AfxTr("命令文件%s格式不正确"));
        report(adapter.GetLastError());
        return false;
    }
    if (Size() == 0) {
        fail(AfxTr("从命令文件%s中读取命令失败\n"));
        return false;
    }
    return true;
}
