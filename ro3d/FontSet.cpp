/*
 * Writes the font state as one nested JSON object, replacing a "font" member the settings may
 * already hold.
 */
#include "FontSet.h"

#include <nlohmann/json.hpp>

void CFontSet::WriteFont(nlohmann::json& settings) const {
    settings["font"] = {{"name", m_font.name.str()},     {"style", m_font.style},
                        {"size", m_font.size},           {"color", m_font.color},
                        {"underLine", m_font.underLine}, {"dropShadow", m_font.dropShadow}};
}
