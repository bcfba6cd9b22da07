/*
 * Applies the scale, rotation and centre pairs of the property list to a viewer. Scale goes to the
 * viewer's top object, while the other two go through its rotate-scale editor, so each rule takes
 * the whole viewer as its target and fetches the part it needs.
 */
#include "ktCommandRotateScale.h"

#include "DebugAssert.h"
#include "EngineInterfaces.h"

KT_IMPLEMENT_COMMAND(ktCommandRotateScale)

namespace {

// Called from within the rules, so a list holding only "Scale" never asks for the editor.
IEditorRotateScale* Editor(IViewer& viewer) {
    IEditorRotateScale* editor = viewer.GetRotateScaleEditor();
    ASSERT(editor);
    return editor;
}

using P = ktPairs<IViewer>;
// The lambdas index v[0] to v[2] without a check and rely on the count of 3 given to Fixed.
const P::Rule kPairs[] = {
    ktReadsBack(ktStateAt("viewer", "/topObject/scale"),
                P::Fixed<float>("Scale", 3,
                                [](IViewer& viewer, const CArray<float>& v) {
                                    ITopObj* top = viewer.GetTopObj();
                                    ASSERT(top);
                                    top->SetScale(v[0], v[1], v[2]);
                                },
                                "scale factors x, y, z of the scene")),
    ktReadsBack(ktStateAt(nullptr, nullptr, ktReadBack::Opposite),
                P::Fixed<float>("Rotate", 3,
                                [](IViewer& viewer, const CArray<float>& v) {
                                    Editor(viewer)->Rotate(v[0], v[1], v[2]);
                                },
                                "rotation in degrees about x, y, z")),
    P::Fixed<float>("RotateScaleCenter", 3,
                    [](IViewer& viewer, const CArray<float>& v) { Editor(viewer)->SetCenter(v[0], v[1], v[2]); },
                    "centre x, y, z of rotation and scaling"),
};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandRotateScale, {}, Specs(kPairs))

bool ktCommandRotateScale::OnExecute(IViewer* viewer) { return ApplyPairs(m_Param.propList, *viewer, kPairs); }
