#include "ktCommandIsovolumeSet.h"

#include "DebugAssert.h"
#include "ro3d.h"

KT_IMPLEMENT_COMMAND(ktCommandIsovolumeSet)

bool ktCommandIsovolumeSet::OnExecute(IViewer* viewer) {
    AUptr<CLoger> loger = AfxGetLoger(viewer);
    CString objectName;
    if (!GetIDValue(this, "IsosurfaceID", objectName, loger)) return false;

    IModelIsovolume* isovolume = FindObjectInterface<IModelIsovolume>(viewer, objectName, "IModelIsovolume", loger);
    if (!isovolume) return false;

    ForEachPair(m_Param.propList, [&](const ktPropPair& pair) {
        if (pair.GetName() != "IsoLevel") return;
        CArray<float> levels;
        pair.GetValue(levels);
        // Another count is ignored, as settings commands do.
        if (levels.GetSize() == 2) isovolume->SetIsoLevels(levels[0], levels[1]);
    });
    return true;
}
