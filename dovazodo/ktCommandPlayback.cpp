// Replaying a command file: every record is turned back into a command
// before the first one runs, then they run in file order on the viewer of
// the active view. The file is read once, by streaming; the checked records
// are kept in a compact form (their texts), and each command is created
// from its record just before it runs.
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "DebugAssert.h"
#include "XmlAdapter.h"
#include "ktCommand.h"

namespace {

// Playback always leaves the active-master-view switch on.
struct ActiveMasterViewOn {
    ActiveMasterViewOn() { ktCommand::ExecuteOnActiveMasterView(true); }
    ~ActiveMasterViewOn() { ktCommand::ExecuteOnActiveMasterView(true); }
};

void LogError(const char* format, const CString& a) {
    CString message;
    message.Format(format, a.GetString());
    AfxGetLoger()->Message(message, CLoger::Error);
}

// The second message of a record's failure: where it is and what is wrong.
void LogPlace(const CString& file, int index, long line, const CString& what) {
    AfxGetLoger()->Message(FormatString("命令文件%s的第%d个命令（第%ld行）：%s", file.GetString(), index + 1, line,
                                        what.GetString()),
                           CLoger::Error);
}

bool FileExists(const CString& file) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(file.str()), error);
}

// The percentage of command i of n; a single command reports 100.
int PercentOf(int i, int n) {
    if (n <= 1) return 100;
    return static_cast<int>(i * 100.0 / (n - 1));
}

// The records of a command file as checked, kept compact until they run:
// their texts in one buffer, so that memory grows with the records' text
// alone, and each command is created once, just before it runs.
class CheckedRecords {
public:
    struct Pair {
        std::uint32_t nameAt, nameLength, valueAt, valueLength;
        bool id;
    };
    struct Record {
        std::uint32_t classAt, classLength, firstPair, pairCount;
    };

    // Checks `record` (number `index` of `file`, starting on `line`) and
    // keeps it; false after logging why it cannot become a command (the
    // fixed message, then the record's place).
    bool Add(const CString& file, const CFieldText* fields, size_t count, int index, long line);
    int Size() const { return static_cast<int>(m_records.size()); }
    CString ClassName(int i) const { return Text(m_records[i].classAt, m_records[i].classLength); }
    AUptr<ktCommand> Create(int i) const;

private:
    std::uint32_t Keep(const std::string& text, size_t from, size_t to, std::uint32_t& length, bool trim = true);
    CString Text(std::uint32_t at, std::uint32_t length) const { return CString(m_text.substr(at, length)); }

    std::string m_text;
    std::vector<Pair> m_pairs;
    std::vector<Record> m_records;
};

// Keeps text[from, to), with `trim` without the white space at both ends
// (as CString::Trim takes it off).
std::uint32_t CheckedRecords::Keep(const std::string& text, size_t from, size_t to, std::uint32_t& length, bool trim) {
    while (trim && from < to && afx_detail::IsSpace(text[from])) ++from;
    while (trim && to > from && afx_detail::IsSpace(text[to - 1])) --to;
    const std::uint32_t at = static_cast<std::uint32_t>(m_text.size());
    length = static_cast<std::uint32_t>(to - from);
    m_text.append(text, from, to - from);
    return at;
}

bool CheckedRecords::Add(const CString& file, const CFieldText* fields, size_t count, int index, long line) {
    if (count < 2 || fields[0].name != "commandname") {
        LogError(AfxTr("命令文件%s格式不正确"), file);
        LogPlace(file, index, line,
                 count == 0 || fields[0].name != "commandname"
                     ? CString("第一个字段不是commandname")
                     : FormatString("命令%s没有id_pair或prop_pair字段", fields[0].text.c_str()));
        return false;
    }
    if (m_text.size() > std::numeric_limits<std::uint32_t>::max() / 2) {
        LogError(AfxTr("读取命令文件%s失败"), file);
        LogPlace(file, index, line, "命令文件太大");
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
    kept.classAt = Keep(className, 0, className.size(), kept.classLength, false);
    kept.firstPair = static_cast<std::uint32_t>(m_pairs.size());
    bool hasId = false;
    for (size_t f = 1; f < count; ++f) {
        const std::string& text = fields[f].text;
        // As SplitPairText: at the last separator, both sides trimmed.
        const size_t separator = text.rfind(kPairSeparator);
        if (separator == std::string::npos) {
            LogError(AfxTr("命令文件%s格式不正确"), file);
            LogPlace(file, index, line,
                     FormatString("命令%s的字段%s没有分隔符%c：%s", className.c_str(), fields[f].name.c_str(),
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
        LogError(AfxTr("命令%s缺少id标识"), CString(className));
        LogPlace(file, index, line, FormatString("命令%s没有id_pair字段", className.c_str()));
        return undo();
    }
    if (!ktCommand::FindRuntimeClass(CString(className))) {
        LogError(AfxTr("读取命令文件%s失败"), file);
        LogPlace(file, index, line, FormatString("没有名为%s的命令类", className.c_str()));
        return undo();
    }
    kept.pairCount = static_cast<std::uint32_t>(m_pairs.size()) - kept.firstPair;
    m_records.push_back(kept);
    return true;
}

AUptr<ktCommand> CheckedRecords::Create(int i) const {
    const Record& record = m_records[i];
    ktProp idList, propList;
    for (std::uint32_t p = record.firstPair; p < record.firstPair + record.pairCount; ++p) {
        const Pair& pair = m_pairs[p];
        (pair.id ? idList : propList)
            .AddPair(Text(pair.nameAt, pair.nameLength), Text(pair.valueAt, pair.valueLength));
    }
    return ktCommand::CreateCommand(ClassName(i), idList, propList);
}

}  // namespace

bool AfxPlayCommandFile(const CString& file) {
    ActiveMasterViewOn switchOn;

    if (AfxGetAdapter().IsEmpty()) return false;

    if (!FileExists(file)) {
        LogError(AfxTr("命令文件%s不存在"), file);
        return false;
    }

    CXMLAdapter adapter(CXMLAdapter::MODE_OPEN, file);
    if (!adapter.UseTableToRead(CXMLAdapter::TABLE_COMMAND)) {
        LogError(AfxTr("命令文件%s格式不正确"), file);
        AfxGetLoger()->Message(adapter.GetLastError(), CLoger::Error);
        return false;
    }

    // One reading of the file: every record is checked and kept before any
    // command runs. Records appended to the file while it plays (a log
    // replayed into itself) are thus not read.
    CheckedRecords records;
    bool made = true;
    const bool read = adapter.ForEachFieldList([&](const CFieldText* fields, size_t count, long line) {
        made = records.Add(file, fields, count, records.Size(), line);
        return made;
    });
    if (!made) return false;
    if (!read) {
        LogError(AfxTr("命令文件%s格式不正确"), file);
        AfxGetLoger()->Message(adapter.GetLastError(), CLoger::Error);
        return false;
    }
    const int n = records.Size();
    if (n == 0) {
        LogError(AfxTr("从命令文件%s中读取命令失败\n"), file);
        return false;
    }

    AUptr<CProgresser> progresser = AfxGetProgresser();
    AUptr<CLoger> loger = AfxGetLoger();
    ASSERT(!progresser.IsEmpty());
    ASSERT(!loger.IsEmpty());
    ProgresserHelper progress(progresser, "开始执行命令", "就绪");

    for (int i = 0; i < n; ++i) {
        AUptr<ktCommand> command = records.Create(i);
        if (command.IsEmpty()) {
            LogError(AfxTr("读取命令文件%s失败"), file);
            return false;
        }
        progresser->Reporting("执行命令" + command->GetClassName(), PercentOf(i, n));
        if (!command->Execute(true)) {
            CString message;
            message.Format("执行命令文件%s中的命令%s出错", file.GetString(), command->GetClassName().GetString());
            loger->Message(message, CLoger::Error);
            return false;
        }
    }
    return true;
}
