/*
 * Changes settings of the viewer itself, so it needs no ID of its own and OnExecute passes the
 * viewer straight to ApplyPairs. The rules reach the transform editor, light or camera through the
 * viewer. Lighting has its own function because it must switch the lights and also adapt the
 * drawing mode of the object tree's editor.
 */
#include "ktCommandViewerSet.h"

#include "DebugAssert.h"
#include "EngineInterfaces.h"

KT_IMPLEMENT_COMMAND(ktCommandViewerSet)

namespace {

void LightingOn(IViewer& viewer, bool on) {
    AUptr<CLoger> loger = AfxGetLoger(&viewer);
    ASSERT(!loger.IsEmpty());
    ITopObj* top = nullptr;
    if (ITopObj* candidate = viewer.GetTopObj()) top = dynamic_cast<ITopObj*>(candidate->GetInterface("ITopObj"));
    // Leaves before any light is switched, so a viewer without a top object keeps its lighting
    // unchanged.
    if (!top) {
        loger->Message(AfxTr("不能找到顶层对象(TopObj)"), CLoger::Error);
        return;
    }
    ILight* light = viewer.GetLight();
    ASSERT(light);
    light->EnableLight(0, on);
    light->EnableLight(1, on);

    IVisObjectTree* tree = top->GetVisObjectTree();
    ASSERT(tree);
    IEditorObject* editor = viewer.GetObjectEditor(dynamic_cast<IVisObject*>(tree));
    ASSERT(editor);
    int m1, m2, m3, m4, m5, m6;
    editor->GetModes(m1, m2, m3, m4, m5, m6, 0);
    // The lights are already switched here; just the drawing mode is left alone when m3 is 1 or 5.
    if (m3 == 1 || m3 == 5) return;
    // The modes are set together, so the five others are written back as read. An m3 of 2 becomes
    // 4 when lighting goes on and returns to 2 when it goes off.
    editor->SetModes(m1, m2, on ? 4 : 2, m4, m5, m6, 0);
}

using P = ktPairs<IViewer>;
const P::Rule kPairs[] = {
    P::Integer("TransformMode",
               [](IViewer& v, int mode) { v.GetTransformEditor()->SetMode(static_cast<IEditorTransform::mode>(mode)); },
               "transform editor mode: 0 rotate, 1 translate, 2 scale, 3 select, 4 pick"),
    ktReadsBack(ktStateAt("viewer", "/lights/0/enabled"),
                P::Boolean("Lighting", LightingOn, "both lights on, and the object editor's lit drawing mode")),
    P::Boolean("LightingBidirectional", [](IViewer& v, bool on) { v.GetLight()->SetLightType(0, on ? 3 : 0); },
               "first light shines both ways"),
    ktReadsBack(ktStateAt("viewer", "/camera/perspective"),
                P::Boolean("Perspective", [](IViewer& v, bool on) { v.GetCamera()->SetPerspective(on, 45.0f); },
                           "perspective projection (45 degree field of view) instead of parallel")),
};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandViewerSet, {}, Specs(kPairs))

bool ktCommandViewerSet::OnExecute(IViewer* viewer) { return ApplyPairs(m_Param.propList, *viewer, kPairs); }
