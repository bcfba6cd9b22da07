// Replaying a command file: every record is turned back into a command
// before the first one runs, then they run in file order on the viewer of
// the active view.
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

// "name | value": split at the last separator, both sides trimmed.
bool SplitPairText(const CString& text, CString& name, CString& value) {
    int separator = text.ReverseFind(kPairSeparator);
    if (separator < 0) return false;
    name = text.Left(separator);
    value = text.Mid(separator + 1);
    name.Trim();
    value.Trim();
    return true;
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
        return false;
    }

    AUptr<CRecordSet> records = adapter.Query("", "");
    if (records.IsEmpty()) {
        LogError("从命令文件%s中读取命令失败\n", file);
        return false;
    }

    CArray<AUptr<ktCommand>> commands;
    for (int r = 0; r < records->GetRecordSize(); ++r) {
        AUptr<CRecord> record = records->GetRecord(r);
        if (record->GetFieldColums() < 2 || record->GetFieldName(0) != "commandname") {
            LogError("命令文件%s格式不正确", file);
            return false;
        }
        CString className = record->GetFieldValue(0);
        ktProp idList, propList;
        for (int f = 1; f < record->GetFieldColums(); ++f) {
            CString name, value;
            if (!SplitPairText(record->GetFieldValue(f), name, value)) {
                LogError("命令文件%s格式不正确", file);
                return false;
            }
            CString fieldName = record->GetFieldName(f);
            if (fieldName == "id_pair")
                idList.AddPair(name, value);
            else if (fieldName == "prop_pair")
                propList.AddPair(name, value);
        }
        if (idList.IsEmpty()) {
            LogError("命令%s缺少id标识", className);
            return false;
        }
        AUptr<ktCommand> command = ktCommand::CreateCommand(className, idList, propList);
        if (command.IsEmpty()) {
            LogError("读取命令文件%s失败", file);
            return false;
        }
        commands.Add(command);
    }

    AUptr<CProgresser> progresser = AfxGetProgresser();
    AUptr<CLoger> loger = AfxGetLoger();
    ASSERT(!progresser.IsEmpty());
    ASSERT(!loger.IsEmpty());
    ProgresserHelper progress(progresser, "开始执行命令", "就绪");

    const int n = commands.GetSize();
    for (int i = 0; i < n; ++i) {
        AUptr<ktCommand> command = commands[i];
        CString text;
        text.Format("执行命令%s", command->GetClassName().GetString());
        progresser->Reporting(text, PercentOf(i, n));
        if (!command->Execute(true)) {
            CString message;
            message.Format("执行命令文件%s中的命令%s出错", file.GetString(), command->GetClassName().GetString());
            loger->Message(message, CLoger::Error);
            return false;
        }
    }
    return true;
}
