/*
 * Registers and describes a command that reads a group name and a slice name from its IDs, finds
 * the group in the viewer and adds the slice to it, logging the outcome.
 */
#include "ktCommandAddIJKSliceSC.h"

#include "DebugAssert.h"
#include "ktCommandFamilies.h"
#include "EngineInterfaces.h"

KT_IMPLEMENT_COMMAND(ktCommandAddIJKSliceSC)

namespace {

const ktPairDecl kIDs[] = {kModelGroupObjIDSpec, {"IJKSliceID", ktScalar(ktPairType::Text), "name of the new slice"}};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandAddIJKSliceSC, Specs(kIDs), {})

bool ktCommandAddIJKSliceSC::OnExecute(IViewer* viewer) {
    AUptr<CLoger> loger = AfxGetLoger(viewer);
    CString groupName, sliceName;
    if (!ReadIDs(this, loger, kIDs, {{"ModelGroupObjID", groupName}, {"IJKSliceID", sliceName}})) return false;

    AUptr<CProgresser> progresser = AfxGetProgresser(viewer);
    ASSERT(!progresser.IsEmpty());
    ASSERT(!loger.IsEmpty());
    // Created only after the IDs are read, so a failed read starts no report; from here on both
    // returns close it.
    ProgresserHelper progress(progresser, AfxTr("添加IJKSlice到视图 开始"), AfxTr("视图显示设置 结束"));

    IModelGroupObj* group = FindModelGroupObj(viewer, groupName);
    if (!group) return false;
    progresser->Reporting(AfxTr("添加IJKSlice到视图 进行中..."), 0);
    return LogOutcome(loger, group->AddIJKSlice(sliceName) != 0, AfxTr("添加切片选择对象 成功"), AfxTr("添加切片选择对象 失败"));
}
