// Command base, runtime classes and the by-name registry, execution with
// test mode and the active-master-view switch, and the helpers that command
// code shares.
#pragma once

#include "AUptr.h"
#include "Loger.h"
#include "afxstr.h"
#include "ktPairTable.h"
#include "ktProp.h"

class CXMLAdapter;
class ktModel;
class ktModelManager;
class IViewer;
class IModelGroupObj;

// Separator between a pair's name and value in a command log record.
const char kPairSeparator = '|';

// A record field "name | value": split at the last separator, both sides
// trimmed; false without a separator.
bool SplitPairText(const CString& text, CString& name, CString& value);

class ktCommand {
public:
    // Parameter record of a command derived from ktCommand directly.
    struct ktListParam {
        ktProp idList;
        ktProp propList;
        ktListParam() = default;
        ktListParam(const ktProp& id, const ktProp& prop) : idList(id), propList(prop) {}
    };

    class ktCommandRuntimeClass {
    public:
        virtual ~ktCommandRuntimeClass() = default;
        virtual AUptr<ktCommand> CreateCommand(const ktProp& idList, const ktProp& propList) = 0;
    };

    ktCommand() = default;
    ktCommand(const ktCommand&) = default;
    ktCommand& operator=(const ktCommand&) = default;
    virtual ~ktCommand() = default;

    virtual CString GetClassName() const { return "ktCommand"; }
    virtual ktProp* GetID() const { return nullptr; }
    virtual ktProp* GetProp() const { return nullptr; }
    virtual bool ExecuteCmd() = 0;

    // Runs the command and, when bLog is set, writes it to the command log.
    bool Execute(bool bLog);

    static void EnableTestMode(bool enable);
    static bool IsEnabledTestMode();
    static void ExecuteOnActiveMasterView(bool enable);
    static bool IsExecuteOnActiveMasterView();
    // The file that test mode writes every command to before it runs
    // (default: "TestModeLog.ktcmd" in the system's temporary folder).
    static void SetTestModeLogFile(const CString& path);
    static CString GetTestModeLogFile();
    // Opens the test-mode log for the session (taking its lock, before any
    // command runs); false with the reason (the log and, when another
    // process holds it, the holder).
    static bool HoldTestModeLog(CString& error);

    // Registry: class name to runtime class, filled by static initialisation.
    static void RegisterRuntimeClass(const CString& className, ktCommandRuntimeClass* runtimeClass);
    static ktCommandRuntimeClass* FindRuntimeClass(const CString& className);
    static AUptr<ktCommand> CreateCommand(const CString& className, const ktProp& idList, const ktProp& propList);
    static CStringArray GetRegisteredClassNames();

protected:
    virtual bool Log(AUptr<CXMLAdapter> adapter);

private:
    bool RunGuarded();
};

// Registers one runtime class during static initialisation of the library.
struct ktCommandRegistrar {
    ktCommandRegistrar(const char* className, ktCommand::ktCommandRuntimeClass* runtimeClass) {
        ktCommand::RegisterRuntimeClass(className, runtimeClass);
    }
};

// Declares the runtime class, its static instance and the class name.
#define KT_DECLARE_COMMAND(ClassName)                                                         \
public:                                                                                       \
    class MyCommandRuntimeClass : public ktCommand::ktCommandRuntimeClass {                   \
    public:                                                                                   \
        AUptr<ktCommand> CreateCommand(const ktProp& idList, const ktProp& propList) override; \
    };                                                                                        \
    static MyCommandRuntimeClass myRuntimeClass;                                              \
    CString GetClassName() const override { return #ClassName; }

// Declares the stored parameter record and the two list accessors.
#define KT_DECLARE_PARAM_LISTS()                                                         \
public:                                                                                  \
    ktProp* GetID() const override { return const_cast<ktProp*>(&m_Param.idList); }      \
    ktProp* GetProp() const override { return const_cast<ktProp*>(&m_Param.propList); }  \
                                                                                         \
private:                                                                                 \
    ktParam m_Param;

// Defines the runtime class and registers it under the class name.
#define KT_IMPLEMENT_COMMAND(ClassName)                                                              \
    ClassName::MyCommandRuntimeClass ClassName::myRuntimeClass;                                      \
    AUptr<ktCommand> ClassName::MyCommandRuntimeClass::CreateCommand(const ktProp& idList,           \
                                                                     const ktProp& propList) {       \
        return AUptr<ktCommand>(new ClassName(ClassName::ktParam(idList, propList)));                \
    }                                                                                                \
    static const ktCommandRegistrar ClassName##_registrar(#ClassName, &ClassName::myRuntimeClass);

// Messages to the user: errors (type 3) and information (type 0).
void LogError(AUptr<CLoger> loger, const CString& text);
void LogInfo(AUptr<CLoger> loger, const CString& text);
// An add command's outcome: `success` as information or `failure` as an
// error; returns ok.
bool LogOutcome(AUptr<CLoger> loger, bool ok, const CString& success, const CString& failure);

// Logs "不能找到对象 %s" with the name as an error.
void LogObjectNotFound(AUptr<CLoger> loger, const CString& objectName);
// The import commands' form of it: "不能找到对象%s".
void LogStoreObjectNotFound(AUptr<CLoger> loger, const CString& objectID);

// The model store of the active view, which the import and model commands
// work on. Without an active view or a store, logs why `command` cannot run
// and returns null.
ktModelManager* GetActiveModelManager(const ktCommand* command, AUptr<CLoger> loger);
// The model of that ID in the active view's store; null after logging why:
// no store (as GetActiveModelManager), or no such model (`logNotFound`,
// "不能找到对象%s" by default).
AUptr<ktModel> FindStoreModel(const ktCommand* command, const CString& modelID, AUptr<CLoger> loger,
                              void (*logNotFound)(AUptr<CLoger>, const CString&) = LogStoreObjectNotFound);
// The viewer of the active view; without one, logs why `command` cannot run
// through the default logger and returns null.
IViewer* GetActiveViewer(const ktCommand* command);

// The model-group object of that name in the viewer, or null after logging
// "不能找到对象 %s" through the viewer's logger.
IModelGroupObj* FindModelGroupObj(IViewer* viewer, const CString& objectName);

// Installs a logger for a viewer for the helper's lifetime.
class LogerSetHelper {
public:
    LogerSetHelper(IViewer* viewer, AUptr<CLoger> loger);
    LogerSetHelper(const LogerSetHelper&) = default;
    LogerSetHelper& operator=(const LogerSetHelper&) = default;
    ~LogerSetHelper();

private:
    IViewer* m_viewer;
    AUptr<CLoger> m_previous;
};

// Brackets a progress report: begin text on construction, end text on
// destruction.
class ProgresserHelper {
public:
    ProgresserHelper(AUptr<CProgresser> progresser, const CString& beginText, const CString& endText);
    ProgresserHelper(const ProgresserHelper&) = delete;
    ProgresserHelper& operator=(const ProgresserHelper&) = delete;
    ~ProgresserHelper();

private:
    AUptr<CProgresser> m_progresser;
    CString m_endText;
};

// Command-log adapters, one per viewer.
AUptr<CXMLAdapter> AfxSetAdapter(IViewer* viewer, AUptr<CXMLAdapter> adapter);
AUptr<CXMLAdapter> AfxGetAdapter(IViewer* viewer);
AUptr<CXMLAdapter> AfxGetAdapter();

// Replays a command file on the viewer of the active view.
bool AfxPlayCommandFile(const CString& file);
