#include "ktCommandSetActiveViewer.h"

#include "AfxFunctions.h"
#include "EngineInterfaces.h"
#include "ktCommandViewer.h"

KT_IMPLEMENT_COMMAND(ktCommandSetActiveViewer)

namespace {

// Found by its name also in playback: making a viewer active is what the
// command is for, so the active master view does not stand in for it.
const ktPairDecl kIDs[] = {
    {"ViewerID", ktScalar(ktPairType::Text), "the viewer to make the active view's (found by name, also in playback)"}};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandSetActiveViewer, Specs(kIDs), {})

bool ktCommandSetActiveViewer::ExecuteCmd() {
    AUptr<CLoger> loger = AfxGetLoger();
    CString viewerID;
    if (!ReadIDs(this, loger, kIDs, {{"ViewerID", viewerID}})) return false;
    IViewer* viewer = AVS3D::FindViewer(viewerID);
    // A viewer the host has no view of cannot become the active one either.
    if (!viewer || !AfxFunctions::ActivateViewOf(viewer)) {
        LogObjectNotFound(loger, viewerID);
        return false;
    }
    return true;
}
