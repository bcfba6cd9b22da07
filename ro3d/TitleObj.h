// Title of a model display: a text (the name of the model shown) drawn in a
// font.
#pragma once

#include "FontSet.h"
#include "VisObject.h"

class CTitleObj : public CVisObject, public CFontSet {
public:
    static const char* const kKind;

    CTitleObj(const CString& name, const CString& text) : CVisObject(kKind, name), m_text(text) {}
    const CString& GetText() const { return m_text; }

protected:
    IDVInterface* QueryInterface(const CString& name) override;
    void WriteSettings(nlohmann::json& out) const override;

private:
    CString m_text;
};
