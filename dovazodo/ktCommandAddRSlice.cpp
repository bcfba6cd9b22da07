#include "ktCommandAddRSlice.h"

#include "ro3d.h"

KT_IMPLEMENT_COMMAND(ktCommandAddRSlice)

bool ktCommandAddRSlice::OnExecute(IViewer* viewer) {
    AUptr<CLoger> loger = AfxGetLoger(viewer);
    CString groupName, sliceName;
    if (!GetIDValue(this, "ModelGroupObjID", groupName, loger)) return false;
    if (!GetIDValue(this, "RSliceID", sliceName, loger)) return false;

    IModelGroupObj* group = FindModelGroupObj(viewer, groupName);
    if (!group) return false;
    const int result = group->AddRSlice(sliceName);
    if (result)
        loger->Message("添加任意切片对象 成功", CLoger::Infomation);
    else
        loger->Message("添加任意切片对象 失败", CLoger::Error);
    return result != 0;
}
