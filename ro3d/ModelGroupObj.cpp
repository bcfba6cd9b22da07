#include "ModelGroupObj.h"

#include <nlohmann/json.hpp>

#include "AVS3D.h"
#include "ktModel.h"

CModelGroupObj::CModelGroupObj(AUptr<ktModel> model, const CString& name)
    : CVisObject("ModelGroup", name), m_model(model) {}

CModelGroupObj::~CModelGroupObj() = default;

IDVInterface* CModelGroupObj::QueryInterface(const CString& name) {
    if (name == "IModelGroupObj") return static_cast<IModelGroupObj*>(this);
    return CVisObject::QueryInterface(name);
}

int CModelGroupObj::AddChildObject(std::unique_ptr<CVisObject> child) { return AddChild(std::move(child)) ? 1 : 0; }

// Slices, isosurfaces, isovolumes, the legend, the title and the axes are
// made in ModelGroupObjVisuals.cpp.
int CModelGroupObj::AddWellObject(const CString& name) {
    return AddChildObject(std::make_unique<CVisObject>("WellGroup", name));
}

void CModelGroupObj::SetActivePropertyManagerIndex(int index) {
    // An index the model does not have keeps the current manager.
    if (index >= 0 && index < m_model->GetPropertyManagerCount()) m_activeManager = index;
}

AUptr<ktPropertyManager> CModelGroupObj::GetActivePropertyManager() {
    if (m_activeManager >= m_model->GetPropertyManagerCount()) return AUptr<ktPropertyManager>();
    return m_model->GetPropertyManager(m_activeManager);
}

AUptr<ktWellManager> CModelGroupObj::GetWellManager() {
    if (m_activeManager >= m_model->GetWellManagerCount()) return AUptr<ktWellManager>();
    return m_model->GetWellManager(m_activeManager);
}

void CModelGroupObj::SetIJKExtents(const IJKExtents& extents) { m_extents = extents; }
void CModelGroupObj::EnableExtents(bool enable) { m_extentsEnabled = enable; }
ktSCResult* CModelGroupObj::GetSCResult(int) { return nullptr; }
void CModelGroupObj::UpdateData(int) { ++m_updateCount; }

void CModelGroupObj::WriteSettings(nlohmann::json& out) const {
    out["model"] = m_model->GetObjID().str();
    out["activePropertyManagerIndex"] = m_activeManager;
    out["extentsEnabled"] = m_extentsEnabled;
    out["ijkExtents"] = {m_extents.iFrom, m_extents.iTo, m_extents.jFrom, m_extents.jTo, m_extents.kFrom, m_extents.kTo};
    out["updateDataCount"] = m_updateCount;
}
