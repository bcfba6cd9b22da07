// Writing executed commands to the command log of the active view's viewer.
#include <map>

#include "AfxFunctions.h"
#include "DebugAssert.h"
#include "XmlAdapter.h"
#include "ktCommand.h"
#include "EngineInterfaces.h"

namespace {

using AdapterMap = CMap<IViewer*, IViewer*, AUptr<CXMLAdapter>, AUptr<CXMLAdapter>>;

// The map is built on the first call, so it is ready even when another source file asks for it
// during static initialisation.
AdapterMap& Adapters() {
    static AdapterMap adapters(10);
    return adapters;
}

}  // namespace

bool ReportNotLogged(const ktCommand& command, const CXMLAdapter& adapter);

namespace {

// "name | value" ("%s %c %s" with the separator) written over `text`,
// without formatting.
void FormatPair(const ktPropPair& pair, CString& text) {
    const std::string& name = pair.GetName().str();
    const std::string& value = pair.GetValue().str();
    std::string& out = text.str();
    out.clear();
    // (reserve would also shrink a text that has more room: this one is filled again for every command)
    if (out.capacity() < name.size() + 3 + value.size()) out.reserve(name.size() + 3 + value.size());
    out += name;
    out += ' ';
    out += kPairSeparator;
    out += ' ';
    out += value;
}

// The record of each logged command. A replay logs one per command, and a
// record made anew costs allocations for itself and every field: the record
// of the last command is filled again when nothing holds it any more (an
// adapter keeps no record it appends).
AUptr<CRecord> RecordOf(const ktCommand& command, const ktProp& idList, const ktProp& propList) {
    static thread_local AUptr<CRecord> last;
    if (last.IsEmpty() || last.use_count() > 1) last = MakeAUptr<CRecord>("dummy");
    static const CString kClassField("commandname"), kIdField("id_pair"), kPropField("prop_pair");
    CRecord& record = *last;
    int field = 0;
    record.FieldValueToFill(field++, kClassField) = command.GetClassName();
    for (int i = 0; i < idList.GetPairNumber(); ++i)
        FormatPair(*idList.GetPair(i, true), record.FieldValueToFill(field++, kIdField));
    for (int i = 0; i < propList.GetPairNumber(); ++i)
        FormatPair(*propList.GetPair(i, true), record.FieldValueToFill(field++, kPropField));
    record.KeepFields(field);
    return last;
}

}  // namespace

// Returns the adapter that the viewer had before, or an empty pointer, so that a caller can put it
// back later. The lookup must come before SetAt, which overwrites the entry.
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

// The result is empty without an active view, without a viewer, or when the viewer has no adapter
// set.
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

    return adapter->AppendRecord(RecordOf(*this, *idList, *propList)) || ReportNotLogged(*this, *adapter);
}
