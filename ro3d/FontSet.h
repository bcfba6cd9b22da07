// Font of the objects that draw text (legend, title, axes): state only, the
// headless engine draws nothing.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "VisualInterfaces.h"

struct FontState {
    CString name = "Sans";
    int style = 0;
    int size = 12;
    int color = 0xFFFFFF;
    bool underLine = false;
    bool dropShadow = false;
};

class CFontSet : public virtual IFontSet {
public:
    void SetFontName(const CString& name) override { m_font.name = name; }
    void SetFontStyle(int style) override { m_font.style = style; }
    void SetFontSize(int size) override { m_font.size = size; }
    void SetFontColor(int color) override { m_font.color = color; }
    void EnableUnderLine(bool enable) override { m_font.underLine = enable; }
    void EnableDropShadow(bool enable) override { m_font.dropShadow = enable; }

    const FontState& Font() const { return m_font; }

protected:
    // Writes the font as the "font" member of a settings object.
    void WriteFont(nlohmann::json& settings) const;

private:
    FontState m_font;
};
