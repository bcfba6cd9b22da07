// 3-D axes of a model display, with the font of their labels.
#pragma once

#include "FontSet.h"
#include "VisObject.h"

class CAxis3DObj : public CVisObject, public CFontSet {
public:
    static const char* const kKind;

    explicit CAxis3DObj(const CString& name) : CVisObject(kKind, name) {}

protected:
    IDVInterface* QueryInterface(const CString& name) override;
    void WriteSettings(nlohmann::json& out) const override;
};
