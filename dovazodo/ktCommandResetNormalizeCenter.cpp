#include "DebugAssert.h"
#include "ktCommandNormalizeCenter.h"
#include "ro3d.h"

KT_IMPLEMENT_COMMAND(ktCommandNormalizeCenter)

bool ktCommandNormalizeCenter::OnExecute(IViewer* viewer) {
    AUptr<CProgresser> progresser = AfxGetProgresser(viewer);
    ASSERT(!progresser.IsEmpty());
    ProgresserHelper progress(progresser, "视图NormalizeCenter 开始", "就绪");
    progresser->Reporting("视图NormalizeCenter ...", 0);

    IEditorTransform* pTransform = viewer->GetTransformEditor();
    ASSERT(NULL != pTransform);
    ITopObj* top = viewer->GetTopObj();
    ASSERT(top);
    ForEachPair(m_Param.propList, [&](const ktPropPair& pair) {
        const CString name = pair.GetName();
        if (name == "Fit2Window") {
            top->Normalize();
            pTransform->DoAction(2);
            pTransform->DoAction(1);
        } else if (name == "RNC") {
            top->Normalize();
            pTransform->DoAction(3);
        }
    });
    return true;
}
