#include "ktCommandAddTitle.h"

#include "ro3d.h"

KT_IMPLEMENT_COMMAND(ktCommandAddTitle)

bool ktCommandAddTitle::OnExecute(IViewer* viewer) {
    AUptr<CLoger> loger = AfxGetLoger(viewer);
    CString groupName;
    if (!GetIDValue(this, "ModelGroupObjID", groupName, loger)) return false;
    IModelGroupObj* group = FindModelGroupObj(viewer, groupName);
    if (!group) return false;
    const int result = group->AddTitle();
    if (result)
        loger->Message("添加标题 成功", CLoger::Infomation);
    else
        loger->Message("添加标题 失败", CLoger::Error);
    return result != 0;
}
