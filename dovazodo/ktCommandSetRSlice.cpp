/*
 * Sets the thickness and the polyline of one arbitrary slice, found by name among the viewer's
 * objects. OnExecute reads SliceID, fetches the object's IModelRSlice interface and hands the
 * property list to ApplyPairs, whose kPairs rules call the setters. A failed ID read or an unknown
 * object ends the command with false before any property is touched.
 */
#include "ktCommandSetRSlice.h"

#include "DebugAssert.h"
#include "EngineInterfaces.h"

KT_IMPLEMENT_COMMAND(ktCommandSetRSlice)

namespace {

const ktPairDecl kIDs[] = {{"SliceID", ktScalar(ktPairType::Text), "the arbitrary slice"}};

using P = ktPairs<IModelRSlice>;
const P::Rule kPairs[] = {
    P::Float("Thickness", &IModelRSlice::SetThickness, "thickness of the slice"),
    P::Array<float>("RLine",
                    [](IModelRSlice& slice, const CArray<float>& values) {
                        // x0, y0, x1, y1, ...; a last odd value has no partner and is dropped.
                        CArray<Point2f> points;
                        // The integer division fixes the number of points: seven values give 7 / 2
                        // = 3, read from indexes 0 to 5.
                        for (int k = 0; k < values.GetSize() / 2; ++k)
                            points.Add(Point2f(values[2 * k], values[2 * k + 1]));
                        // Reached for short input too: with no value or just one, the slice is
                        // given an empty polyline.
                        slice.SetRLine(points);
                    },
                    "the polyline x0, y0, x1, y1, ...; a last odd value is dropped"),
};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandSetRSlice, Specs(kIDs), Specs(kPairs))

bool ktCommandSetRSlice::OnExecute(IViewer* viewer) {
    CString sliceName;
    if (!ReadIDs(this, AfxGetLoger(viewer), kIDs, {{"SliceID", sliceName}})) return false;

    AUptr<CProgresser> progresser = AfxGetProgresser(viewer);
    AUptr<CLoger> loger = AfxGetLoger(viewer);
    ASSERT(!progresser.IsEmpty());
    ASSERT(!loger.IsEmpty());
    ProgresserHelper progress(progresser, AfxTr("添加井到视图 开始"), AfxTr("添加井到视图 结束"));

    IModelRSlice* slice = FindObjectInterface<IModelRSlice>(viewer, sliceName, "IModelRSlice", loger);
    if (!slice) return false;
    return ApplyPairs(m_Param.propList, *slice, kPairs);
}
