#include "ktCommandIsosurfaceSet.h"

#include "DebugAssert.h"
#include "ro3d.h"

KT_IMPLEMENT_COMMAND(ktCommandIsosurfaceSet)

bool ktCommandIsosurfaceSet::OnExecute(IViewer* viewer) {
    AUptr<CLoger> loger = AfxGetLoger(viewer);
    CString objectName;
    if (!GetIDValue(this, "IsosurfaceID", objectName, loger)) return false;

    ITopObj* top = viewer->GetTopObj();
    ASSERT(top);
    IModelIsosurface* isosurface = nullptr;
    if (IVisObject* object = top->GetVisObjectTree()->FindVisObject(objectName, true))
        isosurface = dynamic_cast<IModelIsosurface*>(object->GetInterface("IModelIsosurface"));
    if (!isosurface) {
        CString message;
        message.Format("不能找到对象 %s", objectName.GetString());
        loger->Message(message, CLoger::Error);
        return false;
    }

    ForEachPair(m_Param.propList, [&](const ktPropPair& pair) {
        if (pair.GetName() == "IsoLevel") {
            float level = 0;
            pair.GetValue(level);
            isosurface->SetIsoLevel(level);
        }
    });
    return true;
}
