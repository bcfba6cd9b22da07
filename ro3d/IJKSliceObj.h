// IJK slice object: slices of a model's cells at chosen I, J and K indices,
// drawn as a surface part and an outline part. The parts are children named
// "<slice>_Surface" and "<slice>_Outline", so that the object editor and the
// visual-object commands can reach them.
#pragma once

#include <vector>

#include "VisObject.h"
#include "VisualInterfaces.h"

// Surface or outline of an IJK slice. A part lives and dies with its slice:
// deleting a part deletes the slice, and a part cannot move to a viewer.
class CIJKSlicePartObj : public CVisObject {
public:
    CIJKSlicePartObj(const CString& kind, const CString& name) : CVisObject(kind, name) {}
    void Delete() override;
    bool AddToViewer(IViewer*) override { return false; }
};

class CIJKSliceObj : public CVisObject, public virtual IModelIJKSlice {
public:
    static const char* const kSurfaceKind;
    static const char* const kOutlineKind;

    explicit CIJKSliceObj(const CString& name);

    void SetSlices(const CArray<int>& indices, int axis) override;
    void EnableSlices(bool enable, int axis) override;
    void SetIJCombineType(int type) override { m_ijCombineType = type; }
    void SetKCombineType(int type) override { m_kCombineType = type; }
    void EnableUsingNodeData(bool enable) override { m_usingNodeData = enable; }
    IVisObject* GetSurfaceObj() override { return FindPart(kSurfaceKind); }
    IVisObject* GetOutlineObj() override { return FindPart(kOutlineKind); }

    // Empty for an axis other than 0, 1, 2.
    std::vector<int> GetSlices(int axis) const;
    bool IsSlicesEnabled(int axis) const;
    int GetIJCombineType() const { return m_ijCombineType; }
    int GetKCombineType() const { return m_kCombineType; }
    bool IsUsingNodeData() const { return m_usingNodeData; }

protected:
    IDVInterface* QueryInterface(const CString& name) override;
    void WriteSettings(nlohmann::json& out) const override;

private:
    static bool ValidAxis(int axis) { return axis >= 0 && axis < 3; }
    CVisObject* FindPart(const char* kind) const;

    std::vector<int> m_slices[3];
    bool m_enabled[3] = {true, true, true};
    int m_ijCombineType = 0;
    int m_kCombineType = 0;
    bool m_usingNodeData = false;
};
