#include "ktCommandAddModelToView.h"

#include "DebugAssert.h"
#include "ktCommandImportGridInit.h"
#include "razu.h"
#include "ro3d.h"

KT_IMPLEMENT_COMMAND(ktCommandAddModelToView)

bool ktCommandAddModelToView::OnExecute(IViewer* viewer) {
    AUptr<CLoger> loger = AfxGetLoger(viewer);
    CString modelID, objectName;
    if (!GetIDValue(this, "ModelID", modelID, loger) || !GetIDValue(this, "ModelGroupObjID", objectName, loger))
        return false;

    AUptr<CProgresser> pProgresser = AfxGetProgresser(viewer);
    AUptr<CLoger> pLoger = loger;
    ASSERT(!pProgresser.IsEmpty());
    ASSERT(!pLoger.IsEmpty());
    ProgresserHelper progress(pProgresser, "添加模型到视图 开始", "添加模型到视图 结束");

    AUptr<ktModel> model = FindStoreModel(this, modelID, loger, LogObjectNotFound);
    if (!model) return false;

    IModelGroupObj* group = AVS3D::CreateModelGroupObj(model.get(), objectName);
    if (!group) {
        loger->Message("创建模型显示对象 失败", CLoger::Error);
        return false;
    }
    pProgresser->Reporting("添加模型到视图 进行中...", 0);
    // The viewer refuses a second object of a name it already has; the new
    // object is then destroyed and the viewer stays as it was.
    IVisObject* object = group->GetVisObject();
    if (!object->AddToViewer(viewer)) {
        object->Delete();
        loger->Message("创建模型显示对象 失败", CLoger::Error);
        return false;
    }

    CString message;
    message.Format("添加模型 %s 到视图 %s 成功", modelID.GetString(), viewer->GetName().GetString());
    loger->Message(message, CLoger::Infomation);
    return true;
}
