// The display of one model in a viewer: a visual object bound to the model
// (it holds the model's handle while it exists) whose children are the
// objects created on it.
#pragma once

#include <memory>

#include "AUptr.h"
#include "Interfaces.h"
#include "VisObject.h"

class ktModel;

class CModelGroupObj : public CVisObject, public virtual IModelGroupObj {
public:
    CModelGroupObj(AUptr<ktModel> model, const CString& name);
    ~CModelGroupObj() override;

    // IVisObject and IModelGroupObj both declare GetInterface.
    IDVInterface* GetInterface(const CString& name) override { return CVisObject::GetInterface(name); }

    int AddIJKSlice(const CString& name) override;
    int AddIsosurface(const CString& name) override;
    int AddIsovolume(const CString& name) override;
    int AddWellObject(const CString& name) override;
    int AddRSlice(const CString& name) override;
    void ShowAxis3D(bool show) override;
    void ShowLegend(bool show) override;
    int AddTitle() override;
    IVisObject* GetVisObject() override { return this; }
    void SetActivePropertyManagerIndex(int index) override;
    AUptr<ktPropertyManager> GetActivePropertyManager() override;
    AUptr<ktWellManager> GetWellManager() override;
    void SetIJKExtents(const IJKExtents& extents) override;
    void EnableExtents(bool enable) override;
    ktSCResult* GetSCResult(int kind) override;
    void UpdateData(int what) override;
    ktModel* GetModel() override { return m_model.get(); }

    const AUptr<ktModel>& GetModelHandle() const { return m_model; }
    int GetActivePropertyManagerIndex() const { return m_activeManager; }
    const IJKExtents& GetIJKExtents() const { return m_extents; }
    bool IsExtentsEnabled() const { return m_extentsEnabled; }
    // Number of UpdateData calls per flag value seen, for the state.
    int GetUpdateCount() const { return m_updateCount; }

protected:
    IDVInterface* QueryInterface(const CString& name) override;
    void WriteSettings(nlohmann::json& out) const override;
    // Adds a child; 0 when the viewer already has an object of that name.
    int AddChildObject(std::unique_ptr<CVisObject> child);

private:
    AUptr<ktModel> m_model;
    int m_activeManager = 0;
    IJKExtents m_extents;
    bool m_extentsEnabled = false;
    int m_updateCount = 0;
};
