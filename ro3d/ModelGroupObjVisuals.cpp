// The objects a model display creates on itself: IJK slices, isosurfaces,
// isovolumes, arbitrary slices, fault faces, the legend, the title and the
// 3-D axes.
// The legend, title and axes have fixed names: "<display>_Legend",
// "<display>_Title" and "<display>_Axis3D".
#include "Axis3DObj.h"
#include "FaultFacesObj.h"
#include "IJKSliceObj.h"
#include "IsoObjects.h"
#include "LegendObj.h"
#include "ModelGroupObj.h"
#include "RSliceObj.h"
#include "TitleObj.h"
#include "ktModel.h"

namespace {

// True when no object of the new subtree shares a name with an object of
// the tree that `anchor` belongs to. Checked before adding, so that a
// refused object (with its parts) is simply dropped.
bool NamesFree(CVisObject& anchor, const CVisObject& subtree) {
    CVisObject* root = &anchor;
    while (root->GetParent()) root = root->GetParent();
    if (root->GetName() == subtree.GetName() || root->FindByName(subtree.GetName(), true)) return false;
    for (const auto& child : subtree.GetChildren())
        if (!NamesFree(anchor, *child)) return false;
    return true;
}

CVisObject* ChildOfKind(const CVisObject& parent, const char* kind) {
    for (const auto& child : parent.GetChildren())
        if (child->GetKind() == kind) return child.get();
    return nullptr;
}

}  // namespace

int CModelGroupObj::AddIJKSlice(const CString& name) {
    auto slice = std::make_unique<CIJKSliceObj>(name);
    return NamesFree(*this, *slice) ? AddChildObject(std::move(slice)) : 0;
}

int CModelGroupObj::AddIsosurface(const CString& name) {
    auto object = std::make_unique<CIsosurfaceObj>(name);
    return NamesFree(*this, *object) ? AddChildObject(std::move(object)) : 0;
}

int CModelGroupObj::AddIsovolume(const CString& name) {
    auto object = std::make_unique<CIsovolumeObj>(name);
    return NamesFree(*this, *object) ? AddChildObject(std::move(object)) : 0;
}

int CModelGroupObj::AddRSlice(const CString& name) {
    auto object = std::make_unique<CRSliceObj>(name);
    return NamesFree(*this, *object) ? AddChildObject(std::move(object)) : 0;
}

int CModelGroupObj::AddFaultFaces(const CString& name) {
    auto object = std::make_unique<CFaultFacesObj>(name);
    return NamesFree(*this, *object) ? AddChildObject(std::move(object)) : 0;
}

// The legend and the axes are made on first show; later calls only show or
// hide them. Hiding what was never shown does nothing. When their fixed
// name is taken by another object they are not made.
void CModelGroupObj::ShowLegend(bool show) {
    if (CVisObject* legend = ChildOfKind(*this, CLegendObj::kKind)) {
        legend->SetVisible(show);
        return;
    }
    if (!show) return;
    auto legend = std::make_unique<CLegendObj>(GetName() + "_Legend");
    if (NamesFree(*this, *legend)) AddChildObject(std::move(legend));
}

void CModelGroupObj::ShowAxis3D(bool show) {
    if (CVisObject* axes = ChildOfKind(*this, CAxis3DObj::kKind)) {
        axes->SetVisible(show);
        return;
    }
    if (!show) return;
    auto axes = std::make_unique<CAxis3DObj>(GetName() + "_Axis3D");
    if (NamesFree(*this, *axes)) AddChildObject(std::move(axes));
}

// A display has one title, showing the model's name; 0 while it has one.
int CModelGroupObj::AddTitle() {
    auto title = std::make_unique<CTitleObj>(GetName() + "_Title", GetModel()->GetModelName());
    return NamesFree(*this, *title) ? AddChildObject(std::move(title)) : 0;
}
