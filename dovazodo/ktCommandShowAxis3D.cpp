#include "ktCommandShowAxis3D.h"

#include "ro3d.h"

KT_IMPLEMENT_COMMAND(ktCommandShowAxis3D)

bool ktCommandShowAxis3D::OnExecute(IViewer* viewer) {
    CString groupName;
    if (!GetIDValue(this, "ModelGroupObjID", groupName, AfxGetLoger(viewer))) return false;
    IModelGroupObj* group = FindModelGroupObj(viewer, groupName);
    if (!group) return false;
    ForEachPair(m_Param.propList, [&](const ktPropPair& pair) {
        if (pair.GetName() != "EnableShow") return;
        bool show = false;
        pair.GetValue(show);
        group->ShowAxis3D(show);
    });
    return true;
}
