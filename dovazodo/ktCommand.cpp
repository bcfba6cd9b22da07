/*
 * Keeps the name-to-runtime-class registry, runs commands under an exception guard and supplies
 * the lookup, logging and scope helpers that command code shares. A command is made by name
 * through CreateCommand and run by Execute, which goes through RunGuarded to the command's own
 * ExecuteCmd. Test mode reverses the order of running and logging, and keeps one log adapter for
 * the session. The mode flags, the log path and the registry are process-wide state behind static
 * methods. The helpers report a failure through a logger and return false or null, so callers just
 * stop.
 */
#include "ktCommand.h"

#include <filesystem>
#include <map>

#include "AfxFunctions.h"
#include "DebugAssert.h"
#include "XmlAdapter.h"
#include "ktModel.h"
#include "EngineInterfaces.h"

namespace {

bool g_testMode = false;
bool g_executeOnActiveMasterView = false;

// Returns a reference so that SetTestModeLogFile can assign through it. The default path is worked
// out once, on the first call; the error_code form keeps a missing temporary folder from throwing,
// and "/tmp" then stands in.
CString& TestModeLogFile() {
    static CString path = [] {
        std::error_code error;
        std::filesystem::path dir = std::filesystem::temp_directory_path(error);
        if (error) dir = "/tmp";
        return CString((dir / "TestModeLog.ktcmd").string());
    }();
    return path;
}

// Constructed on first use so that registrations from any translation unit
// find it during static initialisation.
CMapStringToPtr& Registry() {
    static CMapStringToPtr registry(10);
    return registry;
}

// Turns a ktProp_Error from the pair lookup or from reading its value into one logged error and
// false. Other exceptions pass on to the caller. The command must override GetID, because the base
// version returns null.
template <class T>
bool ReadIDValue(const ktCommand* command, const CString& name, T& value, AUptr<CLoger> loger) {
    ktProp* list = command->GetID();
    ASSERT(list);
    try {
        list->GetPair(name, true)->GetValue(value);
        return true;
    } catch (const ktProp::ktProp_Error&) {
        CString message;
        message.Format(AfxTr("获取命令%s的ID参数 %s 失败"), command->GetClassName().GetString(), name.GetString());
        loger->Message(message, CLoger::Error);
        return false;
    }
}

}  // namespace

void ktCommand::EnableTestMode(bool enable) { g_testMode = enable; }
bool ktCommand::IsEnabledTestMode() { return g_testMode; }
void ktCommand::ExecuteOnActiveMasterView(bool enable) { g_executeOnActiveMasterView = enable; }
bool ktCommand::IsExecuteOnActiveMasterView() { return g_executeOnActiveMasterView; }
void ktCommand::SetTestModeLogFile(const CString& path) { TestModeLogFile() = path; }
CString ktCommand::GetTestModeLogFile() { return TestModeLogFile(); }

void ktCommand::RegisterRuntimeClass(const CString& className, ktCommandRuntimeClass* runtimeClass) {
    // The map holds the bare pointer and does not own it, so the runtime class must outlive every
    // lookup; KT_IMPLEMENT_COMMAND passes a static instance.
    Registry().SetAt(className, runtimeClass);
}

ktCommand::ktCommandRuntimeClass* ktCommand::FindRuntimeClass(const CString& className) {
    void* found = nullptr;
    if (!Registry().Lookup(className, found)) return nullptr;
    // The cast from void* is valid because RegisterRuntimeClass stored exactly this base pointer
    // type. Storing a derived pointer directly would break it.
    return static_cast<ktCommandRuntimeClass*>(found);
}

AUptr<ktCommand> ktCommand::CreateCommand(const CString& className, const ktProp& idList, const ktProp& propList) {
    ktCommandRuntimeClass* runtimeClass = FindRuntimeClass(className);
    // An unregistered name yields an empty pointer without a message, so the caller must check and
    // report it.
    if (!runtimeClass) return AUptr<ktCommand>();
    return runtimeClass->CreateCommand(idList, propList);
}

CStringArray ktCommand::GetRegisteredClassNames() {
    // The ordered map makes the result sorted by name, whatever order the registry iterates in.
    std::map<std::string, void*> sorted;
    for (const auto& entry : Registry()) sorted[entry.first.str()] = entry.second;
    CStringArray names;
    for (const auto& entry : sorted) names.Add(CString(entry.first));
    return names;
}

bool ktCommand::RunGuarded() {
    // Commands catch their own pair lookups; this keeps anything that slips
    // through (an allocation failure, a stray lookup) from leaving Execute.
    try {
        return ExecuteCmd();
    } catch (const ktProp::ktProp_Error& error) {
        // The fixed text first, then which command, pair and element.
        AfxGetLoger()->Message(CString(error.what()), CLoger::Error);
        if (!error.GetDetail().IsEmpty())
            AfxGetLoger()->Message(FormatString(AfxTr("命令%s: %s"), GetClassName().GetString(), error.GetDetail().GetString()),
                                   CLoger::Error);
        return false;
    } catch (const std::exception& error) {
        AfxGetLoger()->Message(CString(error.what()), CLoger::Error);
        return false;
    }
}

// In normal mode a command that fails is not logged, and with bLog set the result is that of Log:
// a command that ran but could not be logged returns false although its changes stand. In test
// mode the record comes first, so a command that then fails has already been logged.
bool ktCommand::Execute(bool bLog) {
    if (!IsEnabledTestMode()) {
        if (!RunGuarded()) return false;
        if (!bLog) return true;
        return Log(AUptr<CXMLAdapter>());
    }
    // A new adapter per command, as the host expects; the file stays open
    // for the session through the one kept here, so no command reads it
    // again. A command whose record cannot be written does not run: in test
    // mode nothing runs that the log does not show.
    CString ignored;
    // A failure here is not final: the command's own adapter below tries the same file, and the
    // result of Log decides whether the command runs.
    HoldTestModeLog(ignored);
    AUptr<CXMLAdapter> adapter(new CXMLAdapter(CXMLAdapter::MODE_APPEND, GetTestModeLogFile()));
    if (bLog && !Log(adapter)) return false;
    return RunGuarded();
}

bool ktCommand::HoldTestModeLog(CString& error) {
    static AUptr<CXMLAdapter> session;
    // A changed log path makes the kept adapter stale, so the next call replaces it with one on
    // the new file.
    if (session.IsEmpty() || session->GetFileName() != GetTestModeLogFile()) {
        session = AUptr<CXMLAdapter>(new CXMLAdapter(CXMLAdapter::MODE_APPEND, GetTestModeLogFile()));
        if (session->UseTable(CXMLAdapter::TABLE_COMMAND)) return true;
        // The reason has to be copied out before the adapter that holds it is dropped on the next
        // line.
        error = session->GetLastError();
        session = AUptr<CXMLAdapter>();  // tried again by the next command
        return false;
    }
    return true;
}

// Splitting at the last separator lets a name contain one, but not a value: "a|b | 12" is cut at
// index 4 and gives "a|b" and "12". Without a separator both outputs stay untouched. `name` must
// not be the same object as `text`, which is read again after `name` is assigned.
bool SplitPairText(const CString& text, CString& name, CString& value) {
    const int separator = text.ReverseFind(kPairSeparator);
    if (separator < 0) return false;
    name = text.Left(separator);
    value = text.Mid(separator + 1);
    name.Trim();
    value.Trim();
    return true;
}

bool GetIDValue(const ktCommand* command, const CString& name, CString& value, AUptr<CLoger> loger) {
    return ReadIDValue(command, name, value, loger);
}
bool GetIDValue(const ktCommand* command, const CString& name, int& value, AUptr<CLoger> loger) {
    return ReadIDValue(command, name, value, loger);
}
bool GetIDValue(const ktCommand* command, const CString& name, bool& value, AUptr<CLoger> loger) {
    return ReadIDValue(command, name, value, loger);
}
bool GetIDValue(const ktCommand* command, const CString& name, CStringArray& value, AUptr<CLoger> loger) {
    return ReadIDValue(command, name, value, loger);
}

void LogError(AUptr<CLoger> loger, const CString& text) { loger->Message(text, CLoger::Error); }
void LogInfo(AUptr<CLoger> loger, const CString& text) { loger->Message(text, CLoger::Infomation); }

bool LogOutcome(AUptr<CLoger> loger, bool ok, const CString& success, const CString& failure) {
    loger->Message(ok ? success : failure, ok ? CLoger::Infomation : CLoger::Error);
    return ok;
}

void LogObjectNotFound(AUptr<CLoger> loger, const CString& objectName) {
    loger->Message(FormatString(AfxTr("不能找到对象 %s"), objectName.GetString()), CLoger::Error);
}

void LogStoreObjectNotFound(AUptr<CLoger> loger, const CString& objectID) {
    loger->Message(FormatString(AfxTr("不能找到对象%s"), objectID.GetString()), CLoger::Error);
}

ktModelManager* GetActiveModelManager(const ktCommand* command, AUptr<CLoger> loger) {
    // The host provides both while commands run; a command run outside that
    // must fail, not end the process.
    IView* view = AfxFunctions::GetActiveView();
    ktModelManager* store = view ? view->GetModelManager() : nullptr;
    if (!store) {
        CString message;
        // The view pointer picks the reason: a view without a store gets the first text, no view
        // at all the second.
        message.Format(view ? AfxTr("活动视图没有模型库，命令%s无法执行") : AfxTr("没有活动视图，命令%s无法执行"),
                       command->GetClassName().GetString());
        loger->Message(message, CLoger::Error);
    }
    return store;
}

AUptr<ktModel> FindStoreModel(const ktCommand* command, const CString& modelID, AUptr<CLoger> loger,
                              void (*logNotFound)(AUptr<CLoger>, const CString&)) {
    ktModelManager* store = GetActiveModelManager(command, loger);
    // GetActiveModelManager has already logged this case, so returning here keeps it to one
    // message; logNotFound is only for a store that lacks the model.
    if (!store) return AUptr<ktModel>();
    AUptr<ktModel> model = store->Find(modelID);
    if (!model) logNotFound(loger, modelID);
    return model;
}

IViewer* GetActiveViewer(const ktCommand* command) {
    IView* view = AfxFunctions::GetActiveView();
    IViewer* viewer = view ? view->GetViewer() : nullptr;
    if (!viewer)
        AfxGetLoger()->Message(FormatString(view ? AfxTr("活动视图没有三维视图，命令%s无法执行") : AfxTr("没有活动视图，命令%s无法执行"),
                                            command->GetClassName().GetString()),
                               CLoger::Error);
    return viewer;
}

IModelGroupObj* FindModelGroupObj(IViewer* viewer, const CString& objectName) {
    ITopObj* top = viewer->GetTopObj();
    ASSERT(top);
    IModelGroupObj* group = nullptr;
    // An object that is missing and one that is not a model group both leave `group` null, and so
    // end in the same not-found message.
    if (IVisObject* object = top->GetVisObjectTree()->FindVisObject(objectName, true))
        group = dynamic_cast<IModelGroupObj*>(object->GetInterface("IModelGroupObj"));
    if (!group) {
        LogObjectNotFound(AfxGetLoger(viewer), objectName);
    }
    return group;
}

// Remembers the logger it displaces, and the destructor puts that one back. Helpers on the same
// viewer must therefore end in reverse order of creation, and the viewer must outlive them.
LogerSetHelper::LogerSetHelper(IViewer* viewer, AUptr<CLoger> loger) : m_viewer(viewer) {
    ASSERT(viewer);
    m_previous = AfxSetLoger(viewer, loger);
}

LogerSetHelper::~LogerSetHelper() { AfxSetLoger(m_viewer, m_previous); }

ProgresserHelper::ProgresserHelper(AUptr<CProgresser> progresser, const CString& beginText, const CString& endText)
    : m_progresser(progresser), m_endText(endText) {
    ASSERT(!m_progresser.IsEmpty());
    m_progresser->BeginReport(beginText);
}

// Running in the destructor, the end text is reported on early returns and exceptions too.
ProgresserHelper::~ProgresserHelper() { m_progresser->EndReport(m_endText); }

CString AfxFunctions::GetMasterViewerName(IViewer* viewer) {
    ASSERT(viewer);
    return viewer->GetName();
}

CString AfxFunctions::GetMasterViewerNameofActiveView() {
    // There must be an active viewer, since GetMasterViewerName asserts its argument and then
    // dereferences it.
    return GetMasterViewerName(AfxFunctions::GetViewerofActiveView());
}
