#include "ktCommandViewerSet.h"

#include "DebugAssert.h"
#include "ro3d.h"

KT_IMPLEMENT_COMMAND(ktCommandViewerSet)

bool ktCommandViewerSet::OnExecute(IViewer* viewer) {
    ForEachPair(m_Param.propList, [&](const ktPropPair& pair) {
        const CString name = pair.GetName();
        if (name == "TransformMode") {
            int mode = 0;
            pair.GetValue(mode);
            SetTransformMode(viewer, static_cast<IEditorTransform::mode>(mode));
        } else if (name == "Lighting") {
            bool on = false;
            pair.GetValue(on);
            LightingOn(viewer, on);
        } else if (name == "LightingBidirectional") {
            bool on = false;
            pair.GetValue(on);
            LightingBidirectionalOn(viewer, on);
        } else if (name == "Perspective") {
            bool on = false;
            pair.GetValue(on);
            PerspectiveOn(viewer, on);
        }
    });
    return true;
}

void ktCommandViewerSet::SetTransformMode(IViewer* viewer, IEditorTransform::mode mode) {
    viewer->GetTransformEditor()->SetMode(mode);
}

void ktCommandViewerSet::PerspectiveOn(IViewer* viewer, bool on) { viewer->GetCamera()->SetPerspective(on, 45.0f); }

void ktCommandViewerSet::LightingBidirectionalOn(IViewer* viewer, bool on) {
    viewer->GetLight()->SetLightType(0, on ? 3 : 0);
}

void ktCommandViewerSet::LightingOn(IViewer* viewer, bool on) {
    AUptr<CLoger> loger = AfxGetLoger(viewer);
    ASSERT(!loger.IsEmpty());
    ITopObj* top = nullptr;
    if (ITopObj* candidate = viewer->GetTopObj()) top = dynamic_cast<ITopObj*>(candidate->GetInterface("ITopObj"));
    if (!top) {
        loger->Message("不能找到顶层对象(TopObj)", CLoger::Error);
        return;
    }
    ILight* light = viewer->GetLight();
    ASSERT(light);
    light->EnableLight(0, on);
    light->EnableLight(1, on);

    IVisObjectTree* tree = top->GetVisObjectTree();
    ASSERT(tree);
    IEditorObject* editor = viewer->GetObjectEditor(dynamic_cast<IVisObject*>(tree));
    ASSERT(editor);
    int m1, m2, m3, m4, m5, m6;
    editor->GetModes(m1, m2, m3, m4, m5, m6, 0);
    if (m3 == 1 || m3 == 5) return;
    editor->SetModes(m1, m2, on ? 4 : 2, m4, m5, m6, 0);
}
