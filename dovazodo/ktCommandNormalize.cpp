#include "ktCommandNormalize.h"

#include "DebugAssert.h"
#include "ro3d.h"

KT_IMPLEMENT_COMMAND(ktCommandNormalize)

bool ktCommandNormalize::OnExecute(IViewer* viewer) {
    ProgresserHelper progress(AfxGetProgresser(viewer), "视图显示设置 开始", "视图显示设置 结束");
    ICamera* pCamera = viewer->GetCamera();
    ASSERT(NULL != pCamera);
    ForEachPair(m_Param.propList, [&](const ktPropPair& pair) {
        const CString name = pair.GetName();
        if (name == "Factor") {
            float factor = 0;
            pair.GetValue(factor);
            pCamera->SetNormalizeFactor(factor);
        } else if (name == "AutoNormalize") {
            bool on = false;
            pair.GetValue(on);
            pCamera->EnableAutoNormalize(on);
        }
    });
    return true;
}
