#include "ktCommandIsosurfaceSet.h"

#include "DebugAssert.h"
#include "ro3d.h"

KT_IMPLEMENT_COMMAND(ktCommandIsosurfaceSet)

bool ktCommandIsosurfaceSet::OnExecute(IViewer* viewer) {
    AUptr<CLoger> loger = AfxGetLoger(viewer);
    CString objectName;
    if (!GetIDValue(this, "IsosurfaceID", objectName, loger)) return false;

    IModelIsosurface* isosurface = FindObjectInterface<IModelIsosurface>(viewer, objectName, "IModelIsosurface", loger);
    if (!isosurface) return false;

    ForEachPair(m_Param.propList, [&](const ktPropPair& pair) {
        if (pair.GetName() == "IsoLevel") {
            float level = 0;
            pair.GetValue(level);
            isosurface->SetIsoLevel(level);
        }
    });
    return true;
}
