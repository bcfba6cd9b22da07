#include "ktCommandAddModelToView.h"

#include "DebugAssert.h"
#include "ktCommandFamilies.h"
#include "razu.h"
#include "EngineInterfaces.h"

KT_IMPLEMENT_COMMAND(ktCommandAddModelToView)

namespace {

const ktPairDecl kIDs[] = {kModelIDSpec, {"ModelGroupObjID", ktScalar(ktPairType::Text), "name of the new model display"}};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandAddModelToView, Specs(kIDs), {})

bool ktCommandAddModelToView::OnExecute(IViewer* viewer) {
    AUptr<CLoger> loger = AfxGetLoger(viewer);
    CString modelID, objectName;
    if (!ReadIDs(this, loger, kIDs, {{"ModelID", modelID}, {"ModelGroupObjID", objectName}})) return false;

    AUptr<CProgresser> progresser = AfxGetProgresser(viewer);
    ASSERT(!progresser.IsEmpty());
    ASSERT(!loger.IsEmpty());
    ProgresserHelper progress(progresser, AfxTr("添加模型到视图 开始"), AfxTr("添加模型到视图 结束"));

    AUptr<ktModel> model = FindStoreModel(this, modelID, loger, LogObjectNotFound);
    if (!model) return false;
    // Names are unique in a viewer's tree: say which one is taken rather
    // than leave the refusal below unexplained.
    if (viewer->GetTopObj()->GetVisObjectTree()->FindVisObject(objectName, true)) {
        LogError(loger, FormatString(AfxTr("创建模型显示对象 失败：视图 %s 中已有名为 %s 的对象"), viewer->GetName().GetString(),
                                     objectName.GetString()));
        return false;
    }

    IModelGroupObj* group = AVS3D::CreateModelGroupObj(model.get(), objectName);
    if (!group) {
        LogError(loger, AfxTr("创建模型显示对象 失败"));
        return false;
    }
    progresser->Reporting(AfxTr("添加模型到视图 进行中..."), 0);
    // The viewer refuses a second object of a name it already has; the new
    // object is then destroyed and the viewer stays as it was.
    IVisObject* object = group->GetVisObject();
    if (!object->AddToViewer(viewer)) {
        object->Delete();
        LogError(loger, AfxTr("创建模型显示对象 失败"));
        return false;
    }

    LogInfo(loger, FormatString(AfxTr("添加模型 %s 到视图 %s 成功"), modelID.GetString(), viewer->GetName().GetString()));
    return true;
}
