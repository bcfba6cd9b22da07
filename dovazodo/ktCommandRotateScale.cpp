#include "ktCommandRotateScale.h"

#include "DebugAssert.h"
#include "ro3d.h"

KT_IMPLEMENT_COMMAND(ktCommandRotateScale)

namespace {
// A three-element float array; another length is not applied.
bool ReadTriple(const ktPropPair& pair, float out[3]) {
    CArray<float> values;
    pair.GetValue(values);
    if (values.GetSize() != 3) return false;
    for (int i = 0; i < 3; ++i) out[i] = values[i];
    return true;
}
}  // namespace

bool ktCommandRotateScale::OnExecute(IViewer* viewer) {
    ForEachPair(m_Param.propList, [&](const ktPropPair& pair) {
        const CString name = pair.GetName();
        float v[3];
        if (name == "Scale") {
            if (!ReadTriple(pair, v)) return;
            ITopObj* ptop = viewer->GetTopObj();
            ASSERT(ptop);
            ptop->SetScale(v[0], v[1], v[2]);
        } else if (name == "Rotate") {
            if (!ReadTriple(pair, v)) return;
            IEditorRotateScale* peditor = viewer->GetRotateScaleEditor();
            ASSERT(peditor);
            peditor->Rotate(v[0], v[1], v[2]);
        } else if (name == "RotateScaleCenter") {
            if (!ReadTriple(pair, v)) return;
            IEditorRotateScale* peditor = viewer->GetRotateScaleEditor();
            ASSERT(peditor);
            peditor->SetCenter(v[0], v[1], v[2]);
        }
    });
    return true;
}
