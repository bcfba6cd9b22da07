/*
 * Keeps the slice indices and an on/off switch for each of the three axes, and creates the surface
 * and outline parts as children in the constructor. The parts are later looked up by kind, so
 * their name suffixes play no role there. Calls with an axis outside 0 to 2 change nothing and
 * read as empty or false.
 */
#include "IJKSliceObj.h"

#include <nlohmann/json.hpp>

const char* const CIJKSliceObj::kSurfaceKind = "IJKSliceSurface";
const char* const CIJKSliceObj::kOutlineKind = "IJKSliceOutline";

// Deleting the slice destroys its children as well, so this part must not be touched once
// slice->Delete() has returned.
void CIJKSlicePartObj::Delete() {
    // A slice without one of its parts cannot be drawn or set.
    if (CVisObject* slice = GetParent())
        slice->Delete();
    else
        CVisObject::Delete();
}

CIJKSliceObj::CIJKSliceObj(const CString& name) : CVisObject("IJKSlice", name) {
    AddChild(std::make_unique<CIJKSlicePartObj>(kSurfaceKind, name + "_Surface"));
    AddChild(std::make_unique<CIJKSlicePartObj>(kOutlineKind, name + "_Outline"));
}

void CIJKSliceObj::SetSlices(const CArray<int>& indices, int axis) {
    if (!ValidAxis(axis)) return;
    // Replaces the axis's whole list; an empty array clears it. Order and duplicates are kept.
    m_slices[axis].assign(indices.GetData(), indices.GetData() + indices.GetSize());
}

void CIJKSliceObj::EnableSlices(bool enable, int axis) {
    if (ValidAxis(axis)) m_enabled[axis] = enable;
}

std::vector<int> CIJKSliceObj::GetSlices(int axis) const {
    return ValidAxis(axis) ? m_slices[axis] : std::vector<int>();
}

bool CIJKSliceObj::IsSlicesEnabled(int axis) const { return ValidAxis(axis) && m_enabled[axis]; }

CVisObject* CIJKSliceObj::FindPart(const char* kind) const {
    for (const auto& child : GetChildren())
        if (child->GetKind() == kind) return child.get();
    return nullptr;
}

IDVInterface* CIJKSliceObj::QueryInterface(const CString& name) {
    if (name == "IModelIJKSlice") return static_cast<IModelIJKSlice*>(this);
    return CVisObject::QueryInterface(name);
}

void CIJKSliceObj::WriteSettings(nlohmann::json& out) const {
    out["slices"] = {m_slices[0], m_slices[1], m_slices[2]};
    out["slicesEnabled"] = {m_enabled[0], m_enabled[1], m_enabled[2]};
    out["ijCombineType"] = m_ijCombineType;
    out["kCombineType"] = m_kCombineType;
    out["usingNodeData"] = m_usingNodeData;
}
