// Writing executed commands to the command log of the active view's viewer.
#include <map>

#include "AfxFunctions.h"
#include "DebugAssert.h"
#include "XmlAdapter.h"
#include "ktCommand.h"
#include "EngineInterfaces.h"

namespace {

using AdapterMap = CMap<IViewer*, IViewer*, AUptr<CXMLAdapter>, AUptr<CXMLAdapter>>;

AdapterMap& Adapters() {
    static AdapterMap adapters(10);
    return adapters;
}

}  // namespace

bool ReportNotLogged(const ktCommand& command, const CXMLAdapter& adapter);

namespace {

// "name | value" ("%s %c %s" with the separator), built without formatting.
CString FormatPair(const ktPropPair& pair) {
    const std::string& name = pair.GetName().str();
    const std::string& value = pair.GetValue().str();
    CString text;
    std::string& out = text.str();
    out.reserve(name.size() + 3 + value.size());
    out += name;
    out += ' ';
    out += kPairSeparator;
    out += ' ';
    out += value;
    return text;
}

}  // namespace

AUptr<CXMLAdapter> AfxSetAdapter(IViewer* viewer, AUptr<CXMLAdapter> adapter) {
    ASSERT(viewer);
    AUptr<CXMLAdapter> previous;
    Adapters().Lookup(viewer, previous);
    Adapters().SetAt(viewer, adapter);
    return previous;
}

AUptr<CXMLAdapter> AfxGetAdapter(IViewer* viewer) {
    ASSERT(viewer);
    AUptr<CXMLAdapter> adapter;
    Adapters().Lookup(viewer, adapter);
    return adapter;
}

AUptr<CXMLAdapter> AfxGetAdapter() {
    IView* view = AfxFunctions::GetActiveView();
    if (!view) return AUptr<CXMLAdapter>();
    IViewer* viewer = view->GetViewer();
    if (!viewer) return AUptr<CXMLAdapter>();
    return AfxGetAdapter(viewer);
}

// The command ran but its record is not in the log: the file and the
// system's reason.
bool ReportNotLogged(const ktCommand& command, const CXMLAdapter& adapter) {
    CString reason = adapter.GetLastError();
    if (reason.IsEmpty()) reason = adapter.GetFileName();
    AfxGetLoger()->Message(FormatString(AfxTr("命令%s无法写入命令日志：%s"), command.GetClassName().GetString(),
                                        reason.GetString()),
                           CLoger::Error);
    return false;
}

bool ktCommand::Log(AUptr<CXMLAdapter> adapter) {
    if (adapter.IsEmpty()) adapter = AfxGetAdapter();
    if (adapter.IsEmpty()) return false;
    if (!adapter->UseTable(CXMLAdapter::TABLE_COMMAND)) return ReportNotLogged(*this, *adapter);

    ktProp* idList = GetID();
    ktProp* propList = GetProp();
    ASSERT(idList);
    ASSERT(propList);

    AUptr<CRecord> record = MakeAUptr<CRecord>("dummy");
    record->Reserve(1 + idList->GetPairNumber() + propList->GetPairNumber());
    record->AddField("commandname", GetClassName());
    static const CString kIdField("id_pair"), kPropField("prop_pair");
    for (int i = 0; i < idList->GetPairNumber(); ++i) record->AddField(kIdField, FormatPair(*idList->GetPair(i, true)));
    for (int i = 0; i < propList->GetPairNumber(); ++i)
        record->AddField(kPropField, FormatPair(*propList->GetPair(i, true)));
    return adapter->AppendRecord(record) || ReportNotLogged(*this, *adapter);
}
