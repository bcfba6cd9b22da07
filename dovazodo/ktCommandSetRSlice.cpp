#include "ktCommandSetRSlice.h"

#include "DebugAssert.h"
#include "ro3d.h"

KT_IMPLEMENT_COMMAND(ktCommandSetRSlice)

bool ktCommandSetRSlice::OnExecute(IViewer* viewer) {
    CString sliceName;
    if (!GetIDValue(this, "SliceID", sliceName, AfxGetLoger(viewer))) return false;

    AUptr<CProgresser> progresser = AfxGetProgresser(viewer);
    AUptr<CLoger> loger = AfxGetLoger(viewer);
    ASSERT(!progresser.IsEmpty());
    ASSERT(!loger.IsEmpty());
    ProgresserHelper progress(progresser, "添加井到视图 开始", "添加井到视图 结束");

    IModelRSlice* slice = FindObjectInterface<IModelRSlice>(viewer, sliceName, "IModelRSlice", loger);
    if (!slice) return false;

    ForEachPair(m_Param.propList, [&](const ktPropPair& pair) {
        const CString name = pair.GetName();
        if (name == "Thickness") {
            float thickness = 0;
            pair.GetValue(thickness);
            slice->SetThickness(thickness);
        } else if (name == "RLine") {
            CArray<float> values;
            pair.GetValue(values);
            // x0, y0, x1, y1, ...; a last odd value has no partner and is dropped.
            CArray<Point2f> points;
            for (int k = 0; k < values.GetSize() / 2; ++k) points.Add(Point2f(values[2 * k], values[2 * k + 1]));
            slice->SetRLine(points);
        }
    });
    return true;
}
