/*
 * Reads the model ID and looks the model up in the store, giving up before any change if either
 * fails. It then deletes the model's display in each viewer that has one, and finally removes the
 * model from its manager.
 */
#include "ktCommandRemoveModel.h"

#include "ktCommandFamilies.h"
#include "razu.h"
#include "EngineInterfaces.h"

KT_IMPLEMENT_COMMAND(ktCommandRemoveModel)

namespace {

const ktPairDecl kIDs[] = {kModelIDSpec};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandRemoveModel, Specs(kIDs), {})

bool ktCommandRemoveModel::ExecuteCmd() {
    AUptr<CLoger> loger = AfxGetLoger();
    CString modelID;
    if (!ReadIDs(this, loger, kIDs, {{"ModelID", modelID}})) return false;

    ProgresserHelper progress(AfxGetProgresser(), AfxTr("从视图中移除添加模型 开始"), AfxTr("就绪"));
    AUptr<ktModel> model = FindStoreModel(this, modelID, loger, LogObjectNotFound);
    if (!model) return false;
    AfxGetProgresser()->Reporting(AfxTr("从视图中移除添加模型 进行中..."), 0);

    for (IViewer* viewer : AVS3D::GetViewers()) {
        ITopObj* top = viewer ? viewer->GetTopObj() : nullptr;
        if (!top) continue;
        // The lookup goes by name only, so the model behind the object found is compared below.
        IVisObject* object = top->GetVisObjectTree()->FindVisObject(modelID, true);
        IModelGroupObj* group =
            object ? dynamic_cast<IModelGroupObj*>(object->GetInterface("IModelGroupObj")) : nullptr;
        // A display that only shares the name shows another model and stays.
        if (!group || !group->GetModel() || group->GetModel()->GetObjID() != modelID) continue;
        group->GetVisObject()->Delete();
    }
    // Comes after the loop, which recognises a display by the model it still holds.
    GetActiveModelManager(this, loger)->RemoveModel(model);

    LogInfo(loger, FormatString(AfxTr("删除模型 %s 成功"), modelID.GetString()));
    return true;
}
