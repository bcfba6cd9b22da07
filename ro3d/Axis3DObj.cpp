/*
 * Answers the name "IFontSet" itself, leaves other names to CVisObject, and writes the font as its
 * settings.
 */
#include "Axis3DObj.h"

#include <nlohmann/json.hpp>

const char* const CAxis3DObj::kKind = "Axis3D";

IDVInterface* CAxis3DObj::QueryInterface(const CString& name) {
    if (name == "IFontSet") return static_cast<IFontSet*>(this);
    return CVisObject::QueryInterface(name);
}

void CAxis3DObj::WriteSettings(nlohmann::json& out) const { WriteFont(out); }
