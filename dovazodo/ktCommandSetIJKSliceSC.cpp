#include "ktCommandSetIJKSliceSC.h"

#include "DebugAssert.h"
#include "ro3d.h"

KT_IMPLEMENT_COMMAND(ktCommandSetIJKSliceSC)

namespace {

// Axis of the "ISlices"/"JSlices"/"KSlices" family of names, or -1.
int AxisOf(const CString& name, const char* suffix) {
    static const char* const prefixes[3] = {"I", "J", "K"};
    for (int axis = 0; axis < 3; ++axis)
        if (name == CString(prefixes[axis]) + suffix) return axis;
    return -1;
}

}  // namespace

bool ktCommandSetIJKSliceSC::OnExecute(IViewer* viewer) {
    AUptr<CLoger> loger = AfxGetLoger(viewer);
    CString sliceName;
    if (!GetIDValue(this, "SliceID", sliceName, loger)) return false;

    IModelIJKSlice* slice = FindObjectInterface<IModelIJKSlice>(viewer, sliceName, "IModelIJKSlice", loger);
    if (!slice) return false;

    IEditorObject* editor = viewer->GetObjectEditor();
    ASSERT(editor);
    auto surface = [&]() {
        IVisObject* part = slice->GetSurfaceObj();
        ASSERT(part);
        return part;
    };
    auto outline = [&]() {
        IVisObject* part = slice->GetOutlineObj();
        ASSERT(part);
        return part;
    };

    ForEachPair(m_Param.propList, [&](const ktPropPair& pair) {
        const CString name = pair.GetName();
        int axis = -1;
        if ((axis = AxisOf(name, "Slices")) >= 0) {
            CArray<int> indices;
            pair.GetValue(indices);
            slice->SetSlices(indices, axis);
        } else if ((axis = AxisOf(name, "SlicesEnable")) >= 0) {
            bool on = false;
            pair.GetValue(on);
            slice->EnableSlices(on, axis);
        } else if (name == "IJCombineType") {
            int type = 0;
            pair.GetValue(type);
            slice->SetIJCombineType(type);
        } else if (name == "KCombineType") {
            int type = 0;
            pair.GetValue(type);
            slice->SetKCombineType(type);
        } else if (name == "SurfaceVisible") {
            bool on = false;
            pair.GetValue(on);
            surface()->SetVisible(on);
        } else if (name == "SurfaceTransparency") {
            float transparency = 0;
            pair.GetValue(transparency);
            editor->SetObject(surface());
            editor->SetOpacity(1.0f - transparency);
        } else if (name == "OutlineVisible") {
            bool on = false;
            pair.GetValue(on);
            outline()->SetVisible(on);
        } else if (name == "OutlineWidth") {
            int width = 0;
            pair.GetValue(width);
            editor->SetObject(outline());
            editor->SetLineWidth(width);
        } else if (name == "OutlineSmooth") {
            bool on = false;
            pair.GetValue(on);
            editor->SetObject(outline());
            editor->EnableLineSmooth(on);
        } else if (name == "OutlineJetter") {
            int jitter = 0;
            pair.GetValue(jitter);
            editor->SetObject(outline());
            editor->SetLineJitter(jitter, 0);
        } else if (name == "OutlineColor") {
            int color = 0;
            pair.GetValue(color);
            editor->SetObject(outline());
            editor->SetColor(color);
        } else if (name == "CacheSize") {
            int size = 0;
            pair.GetValue(size);
            editor->SetObject(surface());
            editor->SetCacheSize(size);
            editor->SetObject(outline());
            editor->SetCacheSize(size);
        } else if (name == "EnableAlternateObject") {
            bool on = false;
            pair.GetValue(on);
            editor->SetObject(surface());
            editor->EnableAlternateObject(on);
            editor->SetObject(outline());
            editor->EnableAlternateObject(on);
        } else if (name == "EnableUsingNodeData") {
            bool on = false;
            pair.GetValue(on);
            slice->EnableUsingNodeData(on);
        }
    });
    return true;
}
