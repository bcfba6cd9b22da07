#include "ktCommandSetWellNickName.h"

#include "AfxFunctions.h"
#include "ktCommandImportGridInit.h"
#include "ktCommandViewer.h"
#include "razu.h"

KT_IMPLEMENT_COMMAND(ktCommandSetWellNickName)

bool ktCommandSetWellNickName::ExecuteCmd() {
    IViewer* viewer = GetActiveViewer(this);
    if (!viewer) return false;
    AUptr<CLoger> loger = AfxGetLoger(viewer);

    CString modelID, wellManagerID;
    CStringArray wellNames;
    if (!GetIDValue(this, "ModelID", modelID, loger) || !GetIDValue(this, "WellManagerID", wellManagerID, loger) ||
        !GetIDValue(this, "WellNameID", wellNames, loger))
        return false;

    AUptr<ktModel> model = FindStoreModel(this, modelID, loger);
    if (!model) return false;
    AUptr<ktWellManager> wellManager = model->FindWellManager(wellManagerID);
    if (!wellManager) {
        LogStoreObjectNotFound(loger, wellManagerID);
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
