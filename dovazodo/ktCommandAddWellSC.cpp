#include "ktCommandAddWellSC.h"

#include "DebugAssert.h"
#include "razu.h"
#include "ro3d.h"

KT_IMPLEMENT_COMMAND(ktCommandAddWellSC)

bool ktCommandAddWellSC::OnExecute(IViewer* viewer) {
    AUptr<CLoger> pLoger = AfxGetLoger(viewer);
    CString groupName, wellObjectName;
    if (!GetIDValue(this, "ModelGroupObjID", groupName, pLoger) ||
        !GetIDValue(this, "WellObjID", wellObjectName, pLoger))
        return false;

    AUptr<CProgresser> pProgresser = AfxGetProgresser(viewer);
    ASSERT(!pProgresser.IsEmpty());
    ASSERT(!pLoger.IsEmpty());
    ProgresserHelper progress(pProgresser, "添加井到视图 开始", "添加井到视图 结束");

    IModelGroupObj* group = FindModelGroupObj(viewer, groupName);
    if (!group) return false;
    // Wells exist per recurrent time step: a model with static data only
    // gets no well-group object.
    AUptr<ktPropertyManager> manager = group->GetActivePropertyManager();
    if (manager.IsEmpty() || manager->GetTotalTimeSteps() <= 0) return false;

    AfxGetProgresser()->Reporting("添加井到视图 进行中...", 0);
    const int ok = group->AddWellObject(wellObjectName);
    CString message;
    message.Format("添加井对象 %s 到视图 %s", wellObjectName.GetString(), ok ? "成功" : "失败");
    pLoger->Message(message, ok ? CLoger::Infomation : CLoger::Error);
    return ok != 0;
}
