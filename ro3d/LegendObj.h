// Legend of a model display: the colour scale of the shown property, with
// its place in the window, direction, text colour and font.
#pragma once

#include "FontSet.h"
#include "VisObject.h"
#include "VisualInterfaces.h"

class CLegendObj : public CVisObject, public CFontSet, public virtual ILegendObj {
public:
    static const char* const kKind;

    explicit CLegendObj(const CString& name) : CVisObject(kKind, name) {}
    void SetPosition(const float first[2], const float second[2]) override;
    void SetDirection(int direction) override { m_direction = direction; }
    void SetTextColor(int color) override { m_textColor = color; }

    // Corner c (0 first, 1 second), coordinate x then y.
    const float (&GetPosition() const)[2][2] { return m_position; }
    int GetDirection() const { return m_direction; }
    int GetTextColor() const { return m_textColor; }

protected:
    IDVInterface* QueryInterface(const CString& name) override;
    void WriteSettings(nlohmann::json& out) const override;

private:
    float m_position[2][2] = {{0.02f, 0.1f}, {0.1f, 0.9f}};
    int m_direction = 0;
    int m_textColor = 0xFFFFFF;
};
