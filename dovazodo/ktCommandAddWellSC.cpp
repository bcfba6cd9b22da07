/*
 * Reads the two names, finds the model display in the viewer and adds a well-group object to it.
 * Reading, lookup and the time-step check each end the command with false before AddWellObject is
 * called, so those refusals add nothing to the display.
 */
#include "ktCommandAddWellSC.h"

#include "DebugAssert.h"
#include "ktCommandFamilies.h"
#include "razu.h"
#include "EngineInterfaces.h"

KT_IMPLEMENT_COMMAND(ktCommandAddWellSC)

namespace {

const ktPairDecl kIDs[] = {kModelGroupObjIDSpec, {"WellObjID", ktScalar(ktPairType::Text), "name of the new well-group object"}};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandAddWellSC, Specs(kIDs), {})

bool ktCommandAddWellSC::OnExecute(IViewer* viewer) {
    AUptr<CLoger> loger = AfxGetLoger(viewer);
    CString groupName, wellObjectName;
    if (!ReadIDs(this, loger, kIDs, {{"ModelGroupObjID", groupName}, {"WellObjID", wellObjectName}})) return false;

    AUptr<CProgresser> progresser = AfxGetProgresser(viewer);
    ASSERT(!progresser.IsEmpty());
    ASSERT(!loger.IsEmpty());
    ProgresserHelper progress(progresser, AfxTr("添加井到视图 开始"), AfxTr("添加井到视图 结束"));

    IModelGroupObj* group = FindModelGroupObj(viewer, groupName);
    if (!group) return false;
    // Wells exist per recurrent time step: a model with static data only
    // gets no well-group object.
    AUptr<ktPropertyManager> manager = group->GetActivePropertyManager();
    // The empty test must come first, because the step count is read through the manager.
    if (manager.IsEmpty() || manager->GetTotalTimeSteps() <= 0) return false;

    AfxGetProgresser()->Reporting(AfxTr("添加井到视图 进行中..."), 0);
    const bool ok = group->AddWellObject(wellObjectName) != 0;
    // One text that already carries the outcome, so it is passed to LogOutcome for both cases.
    const CString message =
        FormatString(AfxTr("添加井对象 %s 到视图 %s"), wellObjectName.GetString(), ok ? AfxTr("成功") : AfxTr("失败"));
    return LogOutcome(loger, ok, message, message);
}
