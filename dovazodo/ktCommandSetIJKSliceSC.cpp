/*
 * Finds an IJK slice by name in the viewer and applies the property pairs to it. Slice indices,
 * axis switches, combine types and the node data switch go to the slice itself. Visibility is set
 * on its surface or outline part, and appearance goes through the viewer's object editor, which is
 * pointed at the part first.
 */
#include "ktCommandSetIJKSliceSC.h"

#include "DebugAssert.h"
#include "EngineInterfaces.h"

KT_IMPLEMENT_COMMAND(ktCommandSetIJKSliceSC)

namespace {

// The slice, and the viewer's object editor that sets its two parts.
struct Slice {
    // Both pointers must be set before the rules run, since they are used there without a check.
    IModelIJKSlice* slice;
    IEditorObject* editor;
    IVisObject* Surface() const {
        IVisObject* part = slice->GetSurfaceObj();
        ASSERT(part);
        return part;
    }
    IVisObject* Outline() const {
        IVisObject* part = slice->GetOutlineObj();
        ASSERT(part);
        return part;
    }
    // One editor serves both parts and acts on the object set last, so every change has to pass
    // through here to reach the right part. The editor stays on that part afterwards.
    IEditorObject* Edit(IVisObject* part) const {
        editor->SetObject(part);
        return editor;
    }
};

const ktPairDecl kIDs[] = {{"SliceID", ktScalar(ktPairType::Text), "the IJK slice"}};

using P = ktPairs<Slice>;
// The last argument of SetSlices and EnableSlices picks the axis: 0 for I, 1 for J, 2 for K.
// Transparency is turned into opacity, so a "SurfaceTransparency" of 0.25 sets an opacity of 0.75.
const P::Rule kPairs[] = {
    P::Array<int>("ISlices", [](Slice& s, const CArray<int>& v) { s.slice->SetSlices(v, 0); }, "slice indices along I"),
    P::Array<int>("JSlices", [](Slice& s, const CArray<int>& v) { s.slice->SetSlices(v, 1); }, "slice indices along J"),
    P::Array<int>("KSlices", [](Slice& s, const CArray<int>& v) { s.slice->SetSlices(v, 2); }, "slice indices along K"),
    P::Boolean("ISlicesEnable", [](Slice& s, bool on) { s.slice->EnableSlices(on, 0); }, "I slices shown"),
    P::Boolean("JSlicesEnable", [](Slice& s, bool on) { s.slice->EnableSlices(on, 1); }, "J slices shown"),
    P::Boolean("KSlicesEnable", [](Slice& s, bool on) { s.slice->EnableSlices(on, 2); }, "K slices shown"),
    P::Integer("IJCombineType", [](Slice& s, int type) { s.slice->SetIJCombineType(type); },
               "combine type of the I and J slices"),
    P::Integer("KCombineType", [](Slice& s, int type) { s.slice->SetKCombineType(type); }, "combine type of the K slices"),
    P::Boolean("SurfaceVisible", [](Slice& s, bool on) { s.Surface()->SetVisible(on); }, "the surface part shown"),
    P::Float("SurfaceTransparency", [](Slice& s, float t) { s.Edit(s.Surface())->SetOpacity(1.0f - t); },
             "0 opaque ... 1 transparent; the surface's opacity becomes 1 - value"),
    P::Boolean("OutlineVisible", [](Slice& s, bool on) { s.Outline()->SetVisible(on); }, "the outline part shown"),
    P::Integer("OutlineWidth", [](Slice& s, int width) { s.Edit(s.Outline())->SetLineWidth(width); },
               "outline line width"),
    P::Boolean("OutlineSmooth", [](Slice& s, bool on) { s.Edit(s.Outline())->EnableLineSmooth(on); },
               "outline line smoothing"),
    P::Integer("OutlineJetter", [](Slice& s, int jitter) { s.Edit(s.Outline())->SetLineJitter(jitter, 0); },
               "outline line jitter"),
    P::Integer("OutlineColor", [](Slice& s, int color) { s.Edit(s.Outline())->SetColor(color); },
               "outline colour 0xRRGGBB"),
    P::Integer("CacheSize",
               [](Slice& s, int size) {
                   // The editor is pointed at the surface, then at the outline; without the second
                   // Edit both calls would reach the surface.
                   s.Edit(s.Surface())->SetCacheSize(size);
                   s.Edit(s.Outline())->SetCacheSize(size);
               },
               "cache size of the surface and then the outline"),
    P::Boolean("EnableAlternateObject",
               [](Slice& s, bool on) {
                   // Each part needs its own Edit call here too, as the switch is set on one
                   // object at a time.
                   s.Edit(s.Surface())->EnableAlternateObject(on);
                   s.Edit(s.Outline())->EnableAlternateObject(on);
               },
               "alternate object of the surface and then the outline"),
    P::Boolean("EnableUsingNodeData", [](Slice& s, bool on) { s.slice->EnableUsingNodeData(on); },
               "the slice uses node data"),
};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandSetIJKSliceSC, Specs(kIDs), Specs(kPairs))

bool ktCommandSetIJKSliceSC::OnExecute(IViewer* viewer) {
    AUptr<CLoger> loger = AfxGetLoger(viewer);
    CString sliceName;
    if (!ReadIDs(this, loger, kIDs, {{"SliceID", sliceName}})) return false;

    // The editor starts as null and is fetched only once the slice is found, so an unknown name
    // ends the command before the editor is touched.
    Slice target{FindObjectInterface<IModelIJKSlice>(viewer, sliceName, "IModelIJKSlice", loger), nullptr};
    if (!target.slice) return false;
    target.editor = viewer->GetObjectEditor();
    ASSERT(target.editor);
    return ApplyPairs(m_Param.propList, target, kPairs);
}
