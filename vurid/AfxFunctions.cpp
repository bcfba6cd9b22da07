// Host half of the facade: the running host sets the application path and
// the active view; the library only reads them.
#include "AfxFunctions.h"


namespace {
CString g_appPathName;
IView* g_activeView = nullptr;
AfxFunctions::ViewActivator g_activator;
}  // namespace

CString AfxFunctions::GetAppPathName() { return g_appPathName; }
IView* AfxFunctions::GetActiveView() { return g_activeView; }
IViewer* AfxFunctions::GetViewerofActiveView() { return g_activeView ? g_activeView->GetViewer() : nullptr; }
void AfxFunctions::SetAppPathName(const CString& path) { g_appPathName = path; }
void AfxFunctions::SetActiveView(IView* view) { g_activeView = view; }
void AfxFunctions::SetViewActivator(ViewActivator activator) { g_activator = std::move(activator); }
bool AfxFunctions::ActivateViewOf(IViewer* viewer) {
    // The viewer of the active view is active already, whatever the host.
    if (viewer && viewer == GetViewerofActiveView()) return true;
    return viewer && g_activator && g_activator(viewer);
}
