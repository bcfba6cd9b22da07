// Replaying a command file: every record is read and checked (ktCommandFile)
// before the first one runs, then they run in file order on the viewer of
// the active view, each created from its record just before it runs.
#include "DebugAssert.h"
#include "Messages.h"
#include "ktCommand.h"
#include "ktCommandFile.h"

namespace {

// Playback always leaves the active-master-view switch on.
struct ActiveMasterViewOn {
    ActiveMasterViewOn() { ktCommand::ExecuteOnActiveMasterView(true); }
    ~ActiveMasterViewOn() { ktCommand::ExecuteOnActiveMasterView(true); }
};

// The percentage of command i of n; a single command reports 100.
int PercentOf(int i, int n) {
    if (n <= 1) return 100;
    return static_cast<int>(i * 100.0 / (n - 1));
}

}  // namespace

bool AfxPlayCommandFile(const CString& file) {
    ActiveMasterViewOn switchOn;

    if (AfxGetAdapter().IsEmpty()) return false;

    ktCommandFile records;
    if (!records.Read(file, [](const CString& message) { AfxGetLoger()->Message(message, CLoger::Error); }))
        return false;
    const int n = records.Size();

    AUptr<CProgresser> progresser = AfxGetProgresser();
    AUptr<CLoger> loger = AfxGetLoger();
    ASSERT(!progresser.IsEmpty());
    ASSERT(!loger.IsEmpty());
    ProgresserHelper progress(progresser, AfxTr("开始执行命令"), AfxTr("就绪"));

    for (int i = 0; i < n; ++i) {
        AUptr<ktCommand> command = records.Create(i);
        if (command.IsEmpty()) {
            loger->Message(FormatString(AfxTr("读取命令文件%s失败"), file.GetString()), CLoger::Error);
            return false;
        }
        progresser->Reporting(FormatString(AfxTr("执行命令%s"), command->GetClassName().GetString()), PercentOf(i, n));
        if (!command->Execute(true)) {
            CString message;
            message.Format(AfxTr("执行命令文件%s中的命令%s出错"), file.GetString(), command->GetClassName().GetString());
            loger->Message(message, CLoger::Error);
            return false;
        }
    }
    return true;
}
