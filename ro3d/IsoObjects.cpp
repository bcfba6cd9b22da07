/*
 * Answers interface requests for the two iso objects and writes their levels as settings; names
 * they don't know go on to CVisObject.
 */
#include "IsoObjects.h"

#include <nlohmann/json.hpp>

IDVInterface* CIsosurfaceObj::QueryInterface(const CString& name) {
    if (name == "IModelIsosurface") return static_cast<IModelIsosurface*>(this);
    return CVisObject::QueryInterface(name);
}

void CIsosurfaceObj::WriteSettings(nlohmann::json& out) const { out["isoLevel"] = m_level; }

IDVInterface* CIsovolumeObj::QueryInterface(const CString& name) {
    if (name == "IModelIsovolume") return static_cast<IModelIsovolume*>(this);
    return CVisObject::QueryInterface(name);
}

// Levels stay in the order set: 5 then 2 gives [5, 2].
void CIsovolumeObj::WriteSettings(nlohmann::json& out) const { out["isoLevels"] = {m_levels[0], m_levels[1]}; }
