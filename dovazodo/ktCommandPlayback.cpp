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

// The progress text of each command, with its class name: translated once
// for the whole file and filled in without formatting, since it is made once
// per command.
class RunningText {
public:
    RunningText() : m_format(AfxTr("执行命令%s")) {
        const size_t at = m_format.find("%s");
        m_plain = at != std::string::npos && m_format.find('%', at + 2) == std::string::npos &&
                  m_format.rfind('%', at) == at;
        if (m_plain) {
            m_suffix = m_format.substr(at + 2);
            m_format.resize(at);
        }
    }
    CString Of(const CString& className) const {
        if (!m_plain) return FormatString(m_format.c_str(), className.GetString());
        CString text(m_format);
        text += className;
        text += m_suffix.c_str();
        return text;
    }

private:
    std::string m_format, m_suffix;  // with m_plain: the texts before and after %s
    bool m_plain = false;
};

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
    const RunningText running;

    for (int i = 0; i < n; ++i) {
        AUptr<ktCommand> command = records.Create(i);
        if (command.IsEmpty()) {
            loger->Message(FormatString(AfxTr("读取命令文件%s失败"), file.GetString()), CLoger::Error);
            return false;
        }
        progresser->Reporting(running.Of(command->GetClassName()), PercentOf(i, n));
        if (!command->Execute(true)) {
            CString message;
            message.Format(AfxTr("执行命令文件%s中的命令%s出错"), file.GetString(), command->GetClassName().GetString());
            loger->Message(message, CLoger::Error);
            return false;
        }
    }
    return true;
}
