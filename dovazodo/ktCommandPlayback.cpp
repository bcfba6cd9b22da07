// Replaying a command file: every record is turned back into a command
// before the first one runs, then they run in file order on the viewer of
// the active view. The file is read twice by streaming, once to check every
// record and once to run them, so memory does not grow with its length.
#include <filesystem>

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

// The command that record `index` of `file` describes, or an empty handle
// after logging why not (the fixed message, then the record's place).
AUptr<ktCommand> CommandOf(const CString& file, CRecord& record, int index, long line) {
    if (record.GetFieldColums() < 2 || record.GetFieldName(0) != "commandname") {
        LogError("命令文件%s格式不正确", file);
        LogPlace(file, index, line,
                 record.GetFieldColums() == 0 || record.GetFieldName(0) != "commandname"
                     ? CString("第一个字段不是commandname")
                     : FormatString("命令%s没有id_pair或prop_pair字段", record.GetFieldValue(0).GetString()));
        return AUptr<ktCommand>();
    }
    CString className = record.GetFieldValue(0);
    ktProp idList, propList;
    for (int f = 1; f < record.GetFieldColums(); ++f) {
        CString name, value;
        if (!SplitPairText(record.GetFieldValue(f), name, value)) {
            LogError("命令文件%s格式不正确", file);
            LogPlace(file, index, line,
                     FormatString("命令%s的字段%s没有分隔符%c：%s", className.GetString(),
                                  record.GetFieldName(f).GetString(), kPairSeparator,
                                  record.GetFieldValue(f).GetString()));
            return AUptr<ktCommand>();
        }
        CString fieldName = record.GetFieldName(f);
        if (fieldName == "id_pair")
            idList.AddPair(name, value);
        else if (fieldName == "prop_pair")
            propList.AddPair(name, value);
    }
    if (idList.IsEmpty()) {
        LogError("命令%s缺少id标识", className);
        LogPlace(file, index, line, FormatString("命令%s没有id_pair字段", className.GetString()));
        return AUptr<ktCommand>();
    }
    AUptr<ktCommand> command = ktCommand::CreateCommand(className, idList, propList);
    if (command.IsEmpty()) {
        LogError("读取命令文件%s失败", file);
        LogPlace(file, index, line, FormatString("没有名为%s的命令类", className.GetString()));
    }
    return command;
}

}  // namespace

bool AfxPlayCommandFile(const CString& file) {
    ActiveMasterViewOn switchOn;

    if (AfxGetAdapter().IsEmpty()) return false;

    if (!FileExists(file)) {
        LogError("命令文件%s不存在", file);
        return false;
    }

    CXMLAdapter adapter(CXMLAdapter::MODE_OPEN, file);
    if (!adapter.UseTable(CXMLAdapter::TABLE_COMMAND)) {
        LogError("命令文件%s格式不正确", file);
        AfxGetLoger()->Message(adapter.GetLastError(), CLoger::Error);
        return false;
    }

    // Every record is checked and made into a command before any runs; the
    // commands are not kept. Records appended to the file while it plays
    // (a log replayed into itself) are not read.
    int n = 0;
    bool made = true;
    const bool read = adapter.ForEachRecord(
        [&](AUptr<CRecord> record, long line) {
            made = !CommandOf(file, *record, n, line).IsEmpty();
            if (made) ++n;
            return made;
        },
        true);
    if (!made) return false;
    if (!read) {
        LogError("命令文件%s格式不正确", file);
        AfxGetLoger()->Message(adapter.GetLastError(), CLoger::Error);
        return false;
    }
    if (n == 0) {
        LogError("从命令文件%s中读取命令失败\n", file);
        return false;
    }

    AUptr<CProgresser> progresser = AfxGetProgresser();
    AUptr<CLoger> loger = AfxGetLoger();
    ASSERT(!progresser.IsEmpty());
    ASSERT(!loger.IsEmpty());
    ProgresserHelper progress(progresser, "开始执行命令", "就绪");

    int i = 0;
    bool ok = true;
    const bool replayed = adapter.ForEachRecord(
        [&](AUptr<CRecord> record, long line) {
            if (i >= n) return false;
            AUptr<ktCommand> command = CommandOf(file, *record, i, line);
            if (command.IsEmpty()) {
                ok = false;  // the file changed since it was checked
                return false;
            }
            CString text;
            text.Format("执行命令%s", command->GetClassName().GetString());
            progresser->Reporting(text, PercentOf(i, n));
            if (!command->Execute(true)) {
                CString message;
                message.Format("执行命令文件%s中的命令%s出错", file.GetString(), command->GetClassName().GetString());
                loger->Message(message, CLoger::Error);
                ok = false;
                return false;
            }
            ++i;
            return true;
        },
        true);
    if (ok && (!replayed || i < n)) {
        LogError("命令文件%s格式不正确", file);
        AfxGetLoger()->Message(FormatString("命令文件%s在回放时被改动，第%d个命令以后没有执行", file.GetString(), i),
                               CLoger::Error);
        return false;
    }
    return ok;
}
