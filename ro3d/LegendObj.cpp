/*
 * Stores the legend's two corners and writes them with its direction, colours and font as
 * settings.
 */
#include "LegendObj.h"

#include <nlohmann/json.hpp>

const char* const CLegendObj::kKind = "Legend";

void CLegendObj::SetPosition(const float first[2], const float second[2]) {
    m_position[0][0] = first[0];
    m_position[0][1] = first[1];
    m_position[1][0] = second[0];
    m_position[1][1] = second[1];
}

IDVInterface* CLegendObj::QueryInterface(const CString& name) {
    if (name == "ILegendObj") return static_cast<ILegendObj*>(this);
    if (name == "IFontSet") return static_cast<IFontSet*>(this);
    return CVisObject::QueryInterface(name);
}

void CLegendObj::WriteSettings(nlohmann::json& out) const {
    // The inner pairs start with numbers, not strings, so nlohmann makes nested arrays of them and
    // not an object: [[x, y], [x, y]].
    out["position"] = {{m_position[0][0], m_position[0][1]}, {m_position[1][0], m_position[1][1]}};
    out["direction"] = m_direction;
    out["textColor"] = m_textColor;
    WriteFont(out);
}
