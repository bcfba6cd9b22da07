/*
 * Adds the font interface to those of the base object and writes the title's text and font as its
 * settings.
 */
#include "TitleObj.h"

#include <nlohmann/json.hpp>

const char* const CTitleObj::kKind = "Title";

IDVInterface* CTitleObj::QueryInterface(const CString& name) {
    if (name == "IFontSet") return static_cast<IFontSet*>(this);
    return CVisObject::QueryInterface(name);
}

void CTitleObj::WriteSettings(nlohmann::json& out) const {
    out["text"] = m_text.str();
    WriteFont(out);
}
