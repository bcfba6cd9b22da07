// The normalise-centre command (class ktCommandNormalizeCenter).
#include "ktCommandNormalizeCenter.h"

#include "DebugAssert.h"
#include "EngineInterfaces.h"

KT_IMPLEMENT_COMMAND(ktCommandNormalizeCenter)

namespace {

// What the rules below act on; they use both pointers without a check, so both must be set before
// the pairs are applied.
struct Scene {
    ITopObj* top;
    IEditorTransform* transform;
};

using P = ktPairs<Scene>;
// The lambdas take no value: the pair being present is what triggers the action. Both rules
// normalise the scene before the transform editor acts on it.
const P::Rule kPairs[] = {
    P::Action("Fit2Window",
              [](Scene& s) {
                  s.top->Normalize();
                  s.transform->DoAction(2);
                  s.transform->DoAction(1);
              },
              "normalise, centre and fit the scene to the window (value not read)"),
    P::Action("RNC",
              [](Scene& s) {
                  s.top->Normalize();
                  s.transform->DoAction(3);
              },
              "normalise and reset the view (value not read)"),
};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandNormalizeCenter, {}, Specs(kPairs))

bool ktCommandNormalizeCenter::OnExecute(IViewer* viewer) {
    AUptr<CProgresser> progresser = AfxGetProgresser(viewer);
    ASSERT(!progresser.IsEmpty());
    ProgresserHelper progress(progresser, AfxTr("视图NormalizeCenter 开始"), AfxTr("就绪"));
    progresser->Reporting(AfxTr("视图NormalizeCenter ..."), 0);

    // The transform editor is set here and the top object just after, both asserted before
    // ApplyPairs hands the scene to the rules.
    Scene scene{nullptr, viewer->GetTransformEditor()};
    ASSERT(NULL != scene.transform);
    scene.top = viewer->GetTopObj();
    ASSERT(scene.top);
    return ApplyPairs(m_Param.propList, scene, kPairs);
}
