/*
 * Applies the listed pairs to the camera of the viewer it is given, through one rule table that
 * also supplies the command's description, so a rule added there is both described and executed.
 */
#include "ktCommandNormalize.h"

#include "DebugAssert.h"
#include "EngineInterfaces.h"

KT_IMPLEMENT_COMMAND(ktCommandNormalize)

namespace {

using P = ktPairs<ICamera>;
const P::Rule kPairs[] = {
    ktReadsBack(ktStateAt("viewer", "/camera/normalizeFactor"),
                P::Float("Factor", &ICamera::SetNormalizeFactor, "normalisation factor of the camera")),
    P::Boolean("AutoNormalize", &ICamera::EnableAutoNormalize, "camera normalises by itself when the scene changes"),
};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandNormalize, {}, Specs(kPairs))

bool ktCommandNormalize::OnExecute(IViewer* viewer) {
    // A named local, so that it lives until ApplyPairs has returned.
    ProgresserHelper progress(AfxGetProgresser(viewer), AfxTr("视图显示设置 开始"), AfxTr("视图显示设置 结束"));
    ICamera* camera = viewer->GetCamera();
    ASSERT(NULL != camera);
    return ApplyPairs(m_Param.propList, *camera, kPairs);
}
