#include "ktCommandSetWellNickName.h"

#include "AfxFunctions.h"
#include "ktCommandImportGridInit.h"
#include "ktCommandViewer.h"
#include "razu.h"

KT_IMPLEMENT_COMMAND(ktCommandSetWellNickName)

namespace {

void LogNotFound(AUptr<CLoger> loger, const CString& id) {
    CString message;
    message.Format("不能找到对象%s", id.GetString());
    loger->Message(message, CLoger::Error);
}

}  // namespace

bool ktCommandSetWellNickName::ExecuteCmd() {
    IView* view = AfxFunctions::GetActiveView();
    IViewer* viewer = view ? view->GetViewer() : nullptr;
    if (!viewer) {
        CString message;
        message.Format(view ? "活动视图没有三维视图，命令%s无法执行" : "没有活动视图，命令%s无法执行",
                       GetClassName().GetString());
        AfxGetLoger()->Message(message, CLoger::Error);
        return false;
    }
    AUptr<CLoger> loger = AfxGetLoger(viewer);

    CString modelID, wellManagerID;
    CStringArray wellNames;
    if (!GetIDValue(this, "ModelID", modelID, loger) || !GetIDValue(this, "WellManagerID", wellManagerID, loger) ||
        !GetIDValue(this, "WellNameID", wellNames, loger))
        return false;

    ktModelManager* store = GetActiveModelManager(this, loger);
    if (!store) return false;
    AUptr<ktModel> model = store->Find(modelID);
    if (!model) {
        LogNotFound(loger, modelID);
        return false;
    }
    AUptr<ktWellManager> wellManager = model->FindWellManager(wellManagerID);
    if (!wellManager) {
        LogNotFound(loger, wellManagerID);
        return false;
    }

    // Every "WellNickName" pair is applied in order; one with fewer
    // nicknames than wells sets nothing.
    ForEachPair(m_Param.propList, [&](const ktPropPair& pair) {
        if (pair.GetName() != "WellNickName") return;
        CStringArray nickNames;
        pair.GetValue(nickNames);
        if (wellNames.IsEmpty() || nickNames.GetSize() < wellNames.GetSize()) return;
        for (int j = 0; j < wellNames.GetSize(); ++j) wellManager->SetWellNickName(wellNames[j], nickNames[j]);
    });

    CString message;
    message.Format("设置 %s 井名 成功", wellManagerID.GetString());
    loger->Message(message, CLoger::Infomation);
    return true;
}
