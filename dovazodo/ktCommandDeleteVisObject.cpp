#include "ktCommandDeleteVisObject.h"

#include "DebugAssert.h"
#include "ro3d.h"

KT_IMPLEMENT_COMMAND(ktCommandDeleteVisObject)

bool ktCommandDeleteVisObject::OnExecute(IViewer* viewer) {
    CString objectName;
    if (!GetIDValue(this, "VisObjID", objectName, AfxGetLoger(viewer))) return false;

    ITopObj* top = viewer->GetTopObj();
    ASSERT(top);
    IVisObject* object = top->GetVisObjectTree()->FindVisObject(objectName, true);
    if (!object) {
        LogObjectNotFound(AfxGetLoger(), objectName);
        return false;
    }
    // The object is destroyed here and must not be touched afterwards.
    object->Delete();
    return true;
}
