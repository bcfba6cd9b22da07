/*
 * Hosts a windowless session: it creates viewers, gives each a view and an XML command-log
 * adapter, and registers them through process-wide Afx setters, through which other code can reach
 * them. Start has to succeed before a log is held or commands run. HoldActiveLog and
 * HoldNewActiveLog then work on the log of whichever view is active. SetActiveViewer is also
 * installed as the view activator and moves the session's log along with the active view. The
 * destructor undoes the registrations before the viewers and the model store go.
 */
#include "HeadlessHost.h"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "ConsoleLoger.h"
#include "DebugAssert.h"
#include "HostModelStore.h"
#include "Renderer.h"
#include "StoreState.h"
#include "XmlAdapter.h"
#include "ktCommand.h"
#include "ro3d.h"

// Owns neither pointer: the viewers go in AVS3D::DestroyAllViewers, and the host outlives its
// views because it holds them in m_views.
class HeadlessHost::View : public IView {
public:
    View(IViewer* viewer, HeadlessHost* host) : m_viewer(viewer), m_host(host) {}
    IViewer* GetViewer() override { return m_viewer; }
    ktModelManager* GetModelManager() override { return m_host->GetModelManager(); }

private:
    IViewer* m_viewer;
    HeadlessHost* m_host;
};

namespace {
void PrintMessageBox(const CString& text) { std::fprintf(stderr, "%s\n", text.GetString()); }
}  // namespace

HeadlessHost::HeadlessHost(const HostOptions& options) : m_options(options), m_models(CreateHostModelStore()) {}

// The activator captures the host and the active view points into m_views, so both are cleared
// first. The per-viewer entries are keyed by viewer pointer and must be emptied while the viewers
// still exist.
HeadlessHost::~HeadlessHost() {
    AfxFunctions::SetViewActivator(nullptr);
    AfxFunctions::SetActiveView(nullptr);
    for (auto& view : m_views) {
        // A later viewer may be made at the same address.
        AfxGetViewerRenderer().Forget(view->GetViewer());
        AfxSetAdapter(view->GetViewer(), AUptr<CXMLAdapter>());
        AfxSetLoger(view->GetViewer(), AUptr<CLoger>());
        AfxSetProgresser(view->GetViewer(), AUptr<CProgresser>());
    }
    AVS3D::DestroyAllViewers();
    m_models.reset();
}

// On failure the viewers made so far stay registered in m_views, and the destructor removes them.
bool HeadlessHost::Start(std::string& error) {
    AfxSetMessageBoxHook(PrintMessageBox);
    AfxSetDefaultLoger(m_options.loger.IsEmpty() ? AUptr<CLoger>(new CConsoleLoger(stderr, !m_options.quiet))
                                                 : m_options.loger);
    if (m_options.progress && !m_options.quiet)
        AfxSetDefaultProgresser(AUptr<CProgresser>(new CConsoleProgresser(stderr)));
    std::error_code ec;
    std::string cwd = std::filesystem::current_path(ec).string();
    // The trailing slash matters because log names are appended directly: "/work/" gives
    // "/work/CommandFile_View2.xml".
    AfxFunctions::SetAppPathName(CString(cwd + "/"));

    std::vector<std::string> names = m_options.viewers;
    if (names.empty()) names.push_back("View1");
    std::string active = m_options.activeViewer.empty() ? names.front() : m_options.activeViewer;

    View* activeView = nullptr;
    for (const std::string& name : names) {
        IViewer* viewer = AVS3D::CreateViewer(CString(name));
        if (!viewer) {
            error = "viewer name given twice: " + name;
            return false;
        }
        m_views.push_back(std::make_unique<View>(viewer, this));
        if (name == active) activeView = m_views.back().get();
    }
    if (!activeView) {
        error = m_options.activeOption + " names no viewer: " + active;
        return false;
    }
    for (auto& view : m_views) {
        // Only the active view's log is written; the others are named after
        // their viewer beside the default file and created on first use.
        CString file;
        if (view.get() == activeView)
            file = CString(m_options.logFile);
        else
            file = AfxFunctions::GetAppPathName() + "CommandFile_" + view->GetViewer()->GetName() + ".xml";
        AfxSetAdapter(view->GetViewer(), AUptr<CXMLAdapter>(new CXMLAdapter(CXMLAdapter::MODE_APPEND, file)));
    }
    AfxFunctions::SetActiveView(activeView);
    AfxFunctions::SetViewActivator([this](IViewer* viewer) { return SetActiveViewer(viewer); });
    return true;
}

// Without an active viewer the adapter stays empty, so both cases end in the same error.
bool HeadlessHost::HoldActiveLog(std::string& error) {
    IViewer* viewer = GetActiveViewer();
    AUptr<CXMLAdapter> adapter = viewer ? AfxGetAdapter(viewer) : AUptr<CXMLAdapter>();
    if (adapter.IsEmpty()) {
        error = "no command log";
        return false;
    }
    if (!adapter->UseTable(CXMLAdapter::TABLE_COMMAND)) {
        error = "cannot write the command log " + adapter->GetLastError().str();
        return false;
    }
    return true;
}

// Each round clears the name, opens the log and looks for records; one record is enough to show
// that the log is not new. Ten rounds bound the contest with other sessions.
bool HeadlessHost::HoldNewActiveLog(const std::function<bool(std::string&)>& makeRoom, std::string& error) {
    IViewer* viewer = GetActiveViewer();
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (!makeRoom(error) || !HoldActiveLog(error)) return false;
        AUptr<CXMLAdapter> adapter = AfxGetAdapter(viewer);
        bool empty = true;
        adapter->ForEachRecord([&](AUptr<CRecord>, long) { return empty = false; });
        if (empty) return true;
        // Let go of the other session's log before its name is cleared.
        AfxSetAdapter(viewer, AUptr<CXMLAdapter>(new CXMLAdapter(CXMLAdapter::MODE_APPEND, adapter->GetFileName())));
    }
    error = "cannot write the command log " + m_options.logFile + ": other sessions keep making it";
    return false;
}

IViewer* HeadlessHost::GetActiveViewer() const { return AfxFunctions::GetViewerofActiveView(); }

std::vector<IViewer*> HeadlessHost::GetViewers() const {
    std::vector<IViewer*> viewers;
    for (const auto& view : m_views) viewers.push_back(view->GetViewer());
    return viewers;
}

// With log S on View1 and T on View2, activating View2 leaves S on View2 and T on View1. An
// unknown viewer changes nothing.
bool HeadlessHost::SetActiveViewer(IViewer* viewer) {
    IViewer* was = GetActiveViewer();
    for (auto& view : m_views) {
        if (view->GetViewer() != viewer) continue;
        if (was && was != viewer) {
            // The two viewers trade their logs: the session's goes on with
            // the active view, and switching back brings it back.
            AUptr<CXMLAdapter> session = AfxGetAdapter(was), other = AfxGetAdapter(viewer);
            // Both adapters are fetched before either is replaced; otherwise one log would be lost
            // in the trade.
            AfxSetAdapter(viewer, session);
            AfxSetAdapter(was, other);
        }
        AfxFunctions::SetActiveView(view.get());
        return true;
    }
    return false;
}

ktModelManager* HeadlessHost::GetModelManager() const { return m_models.get(); }

void HeadlessHost::WriteState(nlohmann::json& out, const StoreStateOptions& options) const {
    IViewer* active = GetActiveViewer();
    out["activeViewer"] = active ? nlohmann::json(active->GetName().str()) : nlohmann::json(nullptr);
    AVS3D::WriteState(out);
    // The subscript creates the key even when there is no store to write.
    WriteHostModelStoreState(m_models.get(), out["modelStore"], options);
    // Runs last because it converts the texts of the whole document, including those just added.
    ConvertStateTextsToUtf8(out);
}
