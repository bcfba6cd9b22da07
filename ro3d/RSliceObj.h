// Arbitrary slice object: cuts a model along a polyline of 2-D points with
// a thickness.
#pragma once

#include <vector>

#include "VisObject.h"
#include "VisualInterfaces.h"

class CRSliceObj : public CVisObject, public virtual IModelRSlice {
public:
    explicit CRSliceObj(const CString& name) : CVisObject("RSlice", name) {}
    void SetRLine(const CArray<Point2f>& points) override;
    void SetThickness(float thickness) override { m_thickness = thickness; }

    const std::vector<Point2f>& GetRLine() const { return m_line; }
    float GetThickness() const { return m_thickness; }

protected:
    IDVInterface* QueryInterface(const CString& name) override;
    void WriteSettings(nlohmann::json& out) const override;

private:
    std::vector<Point2f> m_line;
    float m_thickness = 1.0f;
};
