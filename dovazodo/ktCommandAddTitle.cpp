/*
 * Looks up the named model display in the viewer and asks it for its title object; a missing ID or
 * display ends the command before that, and a null result from AddTitle is logged as failure.
 */
#include "ktCommandAddTitle.h"

#include "ktCommandFamilies.h"
#include "EngineInterfaces.h"

KT_IMPLEMENT_COMMAND(ktCommandAddTitle)

namespace {

const ktPairDecl kIDs[] = {kModelGroupObjIDSpec};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandAddTitle, Specs(kIDs), {})

bool ktCommandAddTitle::OnExecute(IViewer* viewer) {
    AUptr<CLoger> loger = AfxGetLoger(viewer);
    CString groupName;
    if (!ReadIDs(this, loger, kIDs, {{"ModelGroupObjID", groupName}})) return false;
    IModelGroupObj* group = FindModelGroupObj(viewer, groupName);
    if (!group) return false;
    return LogOutcome(loger, group->AddTitle() != 0, AfxTr("添加标题 成功"), AfxTr("添加标题 失败"));
}
