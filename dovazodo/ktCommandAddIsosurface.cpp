#include "ktCommandAddIsosurface.h"

#include "ro3d.h"

KT_IMPLEMENT_COMMAND(ktCommandAddIsosurface)

bool ktCommandAddIsosurface::OnExecute(IViewer* viewer) {
    AUptr<CLoger> loger = AfxGetLoger(viewer);
    CString groupName, objectName;
    if (!GetIDValue(this, "ModelGroupObjID", groupName, loger)) return false;
    if (!GetIDValue(this, "IsosurfaceID", objectName, loger)) return false;

    IModelGroupObj* group = FindModelGroupObj(viewer, groupName);
    if (!group) return false;
    const int result = group->AddIsosurface(objectName);
    if (result)
        loger->Message("添加等值面对象 成功", CLoger::Infomation);
    else
        loger->Message("添加等值面对象 失败", CLoger::Error);
    return result != 0;
}
