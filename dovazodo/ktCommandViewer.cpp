/*
 * Runs a command on one viewer with redrawing suspended. ExecuteCmd resolves the viewer, places a
 * FreezeGuard and calls the derived class's OnExecute. The guard's destructor runs after OnExecute
 * has ended, so the refresh shows the finished changes.
 */
#include "ktCommandViewer.h"

#include "AfxFunctions.h"
#include "EngineInterfaces.h"

namespace {

// Puts the viewer's freeze state back and refreshes it, also when the
// command's work ends by an exception.
class FreezeGuard {
public:
    // IsFrozen is read before Freeze(true), so a viewer that was already frozen stays frozen
    // afterwards.
    FreezeGuard(IViewer* viewer) : m_viewer(viewer), m_wasFrozen(viewer->IsFrozen()) { viewer->Freeze(true); }
    ~FreezeGuard() {
        m_viewer->Freeze(m_wasFrozen);
        m_viewer->Refresh();
    }

private:
    IViewer* m_viewer;
    bool m_wasFrozen;
};

}  // namespace

IViewer* ktCommandViewer::ResolveViewer(const ktCommand* command) {
    AUptr<CLoger> loger = AfxGetLoger();
    CString viewerName;
    // Needed even when the active view supplies the viewer: a failed read ends the command in both
    // modes.
    if (!ReadIDs(command, loger, kViewerIDs, {{"ViewerID", viewerName}})) return nullptr;
    IViewer* viewer =
        IsExecuteOnActiveMasterView() ? AfxFunctions::GetViewerofActiveView() : AVS3D::FindViewer(viewerName);
    if (!viewer) {
        LogObjectNotFound(loger, viewerName);
    }
    return viewer;
}

bool ktCommandViewer::ExecuteCmd() {
    IViewer* viewer = ResolveViewer(this);
    if (!viewer) return false;
    FreezeGuard guard(viewer);
    return OnExecute(viewer);
}
