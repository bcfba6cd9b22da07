// Isosurface (one level) and isovolume (two bounding levels) objects of a
// model display; computed on the property the display shows.
#pragma once

#include "VisObject.h"
#include "VisualInterfaces.h"

class CIsosurfaceObj : public CVisObject, public virtual IModelIsosurface {
public:
    explicit CIsosurfaceObj(const CString& name) : CVisObject("Isosurface", name) {}
    void SetIsoLevel(float level) override { m_level = level; }
    float GetIsoLevel() const { return m_level; }

protected:
    IDVInterface* QueryInterface(const CString& name) override;
    void WriteSettings(nlohmann::json& out) const override;

private:
    float m_level = 0.0f;
};

class CIsovolumeObj : public CVisObject, public virtual IModelIsovolume {
public:
    explicit CIsovolumeObj(const CString& name) : CVisObject("Isovolume", name) {}
    // Kept in the order given; a descending pair bounds the same volume.
    void SetIsoLevels(float first, float second) override {
        m_levels[0] = first;
        m_levels[1] = second;
    }
    const float* GetIsoLevels() const { return m_levels; }

protected:
    IDVInterface* QueryInterface(const CString& name) override;
    void WriteSettings(nlohmann::json& out) const override;

private:
    float m_levels[2] = {0.0f, 0.0f};
};
