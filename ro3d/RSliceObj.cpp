/*
 * Keeps its own copy of the slice's points and writes them with the thickness as JSON.
 */
#include "RSliceObj.h"

#include <nlohmann/json.hpp>

void CRSliceObj::SetRLine(const CArray<Point2f>& points) {
    m_line.assign(points.GetData(), points.GetData() + points.GetSize());
}

IDVInterface* CRSliceObj::QueryInterface(const CString& name) {
    if (name == "IModelRSlice") return static_cast<IModelRSlice*>(this);
    return CVisObject::QueryInterface(name);
}

void CRSliceObj::WriteSettings(nlohmann::json& out) const {
    nlohmann::json line = nlohmann::json::array();
    // The braces append each point as one [x, y] array.
    for (const Point2f& p : m_line) line.push_back({p.x, p.y});
    out["rLine"] = line;
    out["thickness"] = m_thickness;
}
