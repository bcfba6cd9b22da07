#include "ktCommandAddIJKSliceSC.h"

#include "DebugAssert.h"
#include "ro3d.h"

KT_IMPLEMENT_COMMAND(ktCommandAddIJKSliceSC)

bool ktCommandAddIJKSliceSC::OnExecute(IViewer* viewer) {
    AUptr<CLoger> loger = AfxGetLoger(viewer);
    CString groupName, sliceName;
    if (!GetIDValue(this, "ModelGroupObjID", groupName, loger)) return false;
    if (!GetIDValue(this, "IJKSliceID", sliceName, loger)) return false;

    AUptr<CProgresser> progresser = AfxGetProgresser(viewer);
    ASSERT(!progresser.IsEmpty());
    ASSERT(!loger.IsEmpty());
    ProgresserHelper progress(progresser, "添加IJKSlice到视图 开始", "视图显示设置 结束");

    IModelGroupObj* group = FindModelGroupObj(viewer, groupName);
    if (!group) return false;
    progresser->Reporting("添加IJKSlice到视图 进行中...", 0);
    const int result = group->AddIJKSlice(sliceName);
    if (result)
        loger->Message("添加切片选择对象 成功", CLoger::Infomation);
    else
        loger->Message("添加切片选择对象 失败", CLoger::Error);
    return result != 0;
}
