/*
 * Keeps the state of one model's display and answers from it what the pictures need. The setters
 * store a value and then call SettingsChanged, which invalidates the selection; it is brought up
 * to date when GetSelection or GetSCResult is called. The grid's shape, the box of its active
 * cells and the range over the time steps are found on first demand and kept with the handles they
 * were found for, so a replaced grid or property is noticed without a call. Values changed in
 * place leave those handles equal, so their writer has to call UpdateData with flag 16.
 */
#include "ModelGroupObj.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

#include "AVS3D.h"
#include "SceneGeometry.h"
#include "WellGroupObj.h"
#include "ktGrid.h"
#include "ktModel.h"
#include "ktProperty.h"

namespace {

// Gives the constructor the size of the selection; a null model or one without a grid counts as 0
// cells.
int ActiveCellsOf(const AUptr<ktModel>& model) {
    AUptr<ktGrid> grid = model ? model->GetGrid() : AUptr<ktGrid>();
    return grid ? grid->GetCells() : 0;
}

}  // namespace

// Members are built in the order of their declaration, so the time animation, thresholds and
// active property receive `this` before m_selection exists. Their constructors must not call
// SettingsChanged.
CModelGroupObj::CModelGroupObj(AUptr<ktModel> model, const CString& name)
    : CVisObject("ModelGroup", name), m_model(model), m_selection(ActiveCellsOf(model)) {}

CModelGroupObj::~CModelGroupObj() = default;

// The time animation, thresholds and active property are member objects, not bases of the display:
// a dynamic_cast from one of them does not lead back to the display, and their pointers end with
// it.
IDVInterface* CModelGroupObj::QueryInterface(const CString& name) {
    if (name == "IModelGroupObj") return static_cast<IModelGroupObj*>(this);
    if (name == "ITimeAnimate") return static_cast<ITimeAnimate*>(&m_timeAnimate);
    if (name == "IThreshold") return static_cast<IThreshold*>(&m_thresholds);
    if (name == "IActiveProp") return static_cast<IActiveProp*>(&m_activeProp);
    return CVisObject::QueryInterface(name);
}

int CModelGroupObj::AddChildObject(std::unique_ptr<CVisObject> child) { return AddChild(std::move(child)) ? 1 : 0; }

// Slices, isosurfaces, isovolumes, the legend, the title and the axes are
// made in ModelGroupObjVisuals.cpp.
int CModelGroupObj::AddWellObject(const CString& name) {
    // Wells exist per recurrent time step only.
    AUptr<ktPropertyManager> manager = GetActivePropertyManager();
    if (manager.IsEmpty() || manager->GetTotalTimeSteps() <= 0) return 0;
    return AddChildObject(std::make_unique<CWellGroupObj>(name));
}

void CModelGroupObj::SetActivePropertyManagerIndex(int index) {
    // An index the model does not have keeps the current manager.
    if (index < 0 || index >= m_model->GetPropertyManagerCount() || index == m_activeManager) return;
    // The animation stays at the same date in the other manager's steps.
    const bool hadStep = GetActiveTimeStep() >= 0;
    // Taken before the index changes, while the active step still belongs to the old manager's
    // list.
    const ktTime date = m_timeAnimate.GetActiveTime();
    m_activeManager = index;
    if (hadStep) m_timeAnimate.SetActiveTime(date);
    // Needed even when no step was active, since FindModelProperty now looks names up in another
    // manager.
    SettingsChanged();
}

// The index starts at 0, so a model without property managers fails the test (0 >= 0) and gives an
// empty handle.
AUptr<ktPropertyManager> CModelGroupObj::GetActiveManager() const {
    if (m_activeManager >= m_model->GetPropertyManagerCount()) return AUptr<ktPropertyManager>();
    return m_model->GetPropertyManager(m_activeManager);
}

AUptr<ktGrid> CModelGroupObj::GetGrid() const { return m_model->GetGrid(); }

std::shared_ptr<const scene::GridShape> CModelGroupObj::GridShape() const {
    AUptr<ktGrid> grid = GetGrid();
    std::lock_guard<std::mutex> lock(m_shapeMutex);
    // The second test matters for a model without a grid: both handles are then empty and compare
    // equal, and the first call would return a null shape instead of the default one.
    if (grid.get() != m_shapeGrid.get() || !m_gridShape) {
        m_gridShape = grid.IsEmpty() ? std::make_shared<const scene::GridShape>() : scene::ShapeOf(*grid);
        m_shapeGrid = grid;
    }
    // Sharing ownership lets a caller go on using the shape after another grid has replaced it
    // here.
    return m_gridShape;
}

// Tries the cheap extents first, then a pass over the active cells, then the extents again
// whatever they cover. Without a valid grid `box` is left untouched; after that it is written even
// when the result is false.
bool CModelGroupObj::ActiveCellsBox(float box[2][3]) const {
    AUptr<ktGrid> grid = GetGrid();
    if (grid.IsEmpty() || !grid->IsValid()) return false;
    std::lock_guard<std::mutex> lock(m_shapeMutex);
    // The grid is not empty here while m_boxGrid starts empty, so the first call computes the box.
    if (grid.get() != m_boxGrid.get()) {
        float (&found)[2][3] = m_activeBox;
        auto finite = [&] {
            for (int a = 0; a < 3; ++a)
                if (!std::isfinite(found[0][a]) || !std::isfinite(found[1][a])) return false;
            return true;
        };
        // The grid's extents are those of its active cells on the
        // corner-point layout, and of every cell when all are active.
        grid->GetCoordsMinMax(found);
        // With 900 of 1000 cells active on shared nodes, both alternatives fail and the box is
        // sought cell by cell below.
        m_activeBoxValid = (grid->IsCornerPoint() || grid->GetCells() == grid->GetTotalCells()) && finite() &&
                           grid->GetCells() > 0;
        if (!m_activeBoxValid) {
            // The mask has one entry per active cell, all set, so no active cell is left out.
            m_activeBoxValid = scene::CellsBox(*grid, std::vector<uint8_t>(static_cast<size_t>(grid->GetCells()), 1), found);
            if (!m_activeBoxValid) {
                grid->GetCoordsMinMax(found);
                m_activeBoxValid = finite();
            }
        }
        // Stored after a failed search too, so that the same grid is not searched again on the
        // next call.
        m_boxGrid = grid;
    }
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 3; ++b) box[a][b] = m_activeBox[a][b];
    return m_activeBoxValid;
}

// The steps' properties are looked up on every call, as they form the key of the kept range; only
// the pass over their values is saved.
ktValueRange CModelGroupObj::AllStepsRange() const {
    ktValueRange out;
    AUptr<ktProperty> property = m_activeProp.GetActiveProperty();
    AUptr<ktPropertyManager> manager = GetActiveManager();
    if (property.IsEmpty() || manager.IsEmpty()) return out;
    CArray<int> steps;
    manager->GetTotalTimeSteps(steps);
    std::vector<AUptr<ktProperty>> atSteps;
    for (int s = 0; s < steps.GetCount(); ++s) {
        AUptr<ktProperty> atStep = manager->FindProperty(property->GetName(), steps[s]);
        // Steps that lack the property, or hold it with another number of values, do not count
        // towards the range.
        if (!atStep.IsEmpty() && atStep->GetDataCount() == property->GetDataCount()) atSteps.push_back(atStep);
    }
    std::lock_guard<std::mutex> lock(m_rangeMutex);
    // m_rangeValueChanges starts at -1 and m_valueChanges at 0, so the first call cannot match,
    // even with no steps found.
    if (m_rangeValueChanges == m_valueChanges && atSteps == m_rangeSteps) return m_allStepsRange;
    // In the steps' order, each step's range kept where it has one.
    for (const AUptr<ktProperty>& atStep : atSteps) {
        const ktValueRange r = ktValueRange::Of(*atStep);
        if (!r.valid) continue;
        // The first valid range replaces the defaults of `out` instead of being merged with them.
        // Steps with 2 to 5, no values, and 1 to 4 give 2 to 5, then 1 to 5.
        out.min = out.valid ? std::min(out.min, r.min) : r.min;
        out.max = out.valid ? std::max(out.max, r.max) : r.max;
        out.valid = true;
    }
    m_rangeSteps = std::move(atSteps);
    m_rangeValueChanges = m_valueChanges;
    m_allStepsRange = out;
    return out;
}

// An initial property is stored under the null time step, so the active step plays no part in
// finding it. A recurrent one without an active step, or an unknown type, gives an empty handle.
AUptr<ktProperty> CModelGroupObj::FindModelProperty(const CString& name, const CString& type) const {
    AUptr<ktPropertyManager> manager = GetActiveManager();
    if (manager.IsEmpty()) return AUptr<ktProperty>();
    if (type == ktProperty::GetInitTypeName()) return manager->FindProperty(name, ktProperty::nNullTimeStep);
    if (type == ktProperty::GetRecurTypeName()) {
        const int step = GetActiveTimeStep();
        if (step >= 0) return manager->FindProperty(name, step);
    }
    return AUptr<ktProperty>();
}

const CModelGroupSelection& CModelGroupObj::GetSelection() const {
    m_selection.Update(*this);
    return m_selection;
}

// The flags are copied, so the caller keeps its array. Null flags are refused like a wrong count.
bool CModelGroupObj::SetUserSpecialRegion(const bool* flags, int count) {
    ktSCResult* region = m_selection.GetResult(ktSCResult::UserSpecialRegion);
    if (!flags || count != region->GetNCells()) return false;
    std::copy(flags, flags + count, region->GetData());
    return true;
}

void CModelGroupObj::ClearUserSpecialRegion() { m_selection.GetResult(ktSCResult::UserSpecialRegion)->Fill(false); }

int CModelGroupObj::GetUpdateCount(int what) const {
    auto it = m_updateCounts.find(what);
    return it == m_updateCounts.end() ? 0 : it->second;
}

AUptr<ktPropertyManager> CModelGroupObj::GetActivePropertyManager() { return GetActiveManager(); }

// The active index selects the well manager as well, so property and well managers of the same
// index belong together.
AUptr<ktWellManager> CModelGroupObj::GetWellManager() {
    if (m_activeManager >= m_model->GetWellManagerCount()) return AUptr<ktWellManager>();
    return m_model->GetWellManager(m_activeManager);
}

// Stores the box without switching it on; EnableExtents does that separately.
void CModelGroupObj::SetIJKExtents(const IJKExtents& extents) {
    m_extents = extents;
    m_extentsSet = true;
    SettingsChanged();
}

void CModelGroupObj::EnableExtents(bool enable) {
    m_extentsEnabled = enable;
    SettingsChanged();
}

// Replaces the whole earlier list, so an empty one hides nothing. Duplicate names collapse in the
// set.
void CModelGroupObj::SetHiddenLocalGrids(const std::vector<CString>& names) {
    m_hiddenLocalGrids = std::set<CString>(names.begin(), names.end());
    SettingsChanged();
}

ktSCResult* CModelGroupObj::GetSCResult(int kind) {
    m_selection.UpdateFor(*this, kind);
    return m_selection.GetResult(kind);
}

void CModelGroupObj::UpdateData(int what) {
    ++m_updateCount;
    // Counted under the exact value passed: UpdateData(17) adds to entry 17, not to 16 or 1,
    // although its bit 16 still marks the values stale below.
    ++m_updateCounts[what];
    // Cell values changed in place: everything computed from them is stale.
    if (what & 16) {
        m_selection.InvalidateValues();
        // Tells AllStepsRange to compute again, as the property handles it compares are unchanged.
        ++m_valueChanges;
    }
}

void CModelGroupObj::WriteSettings(nlohmann::json& out) const {
    out["model"] = m_model->GetObjID().str();
    out["activePropertyManagerIndex"] = m_activeManager;
    out["extentsEnabled"] = m_extentsEnabled;
    nlohmann::json hidden = nlohmann::json::array();
    for (const CString& name : m_hiddenLocalGrids) hidden.push_back(name.str());
    out["hiddenLocalGrids"] = hidden;
    // Written as from and to for each axis, not in the field order of IJKExtents: I 0 to 9, J 0 to
    // 4, K 2 to 3 becomes [0, 9, 0, 4, 2, 3].
    out["ijkExtents"] = {m_extents.iFrom, m_extents.iTo, m_extents.jFrom, m_extents.jTo, m_extents.kFrom, m_extents.kTo};
    out["updateDataCount"] = m_updateCount;
    WriteModelSettings(out);
}

void CModelGroupObj::WriteModelSettings(nlohmann::json& out) const {
    out["ijkExtentsSet"] = m_extentsSet;
    // Made an object at once so that no updates are written as {} and not as null.
    nlohmann::json updates = nlohmann::json::object();
    for (const auto& entry : m_updateCounts) updates[std::to_string(entry.first)] = entry.second;
    out["updateData"] = updates;

    nlohmann::json time;
    m_timeAnimate.WriteSettings(time);
    out["timeAnimation"] = time;

    // Fetched before anything is read from it, since this call brings the ranges and the found
    // flags up to date.
    const CModelGroupSelection& selection = GetSelection();
    out["activeProperty"] = {{"name", m_activeProp.GetActivePropName().str()},
                             {"type", m_activeProp.GetActivePropType().str()},
                             {"found", !m_activeProp.GetActiveProperty().IsEmpty()},
                             {"range", selection.GetActiveRange().ToJson()}};

    nlohmann::json thresholds = nlohmann::json::array();
    const std::vector<ktThreshold>& list = m_thresholds.GetThresholds();
    for (size_t t = 0; t < list.size(); ++t) {
        const ktThreshold& threshold = list[t];
        // Entry t of the selection's found flags and ranges belongs to threshold t, so both lists
        // must keep the same order and length. A threshold without a range writes null.
        thresholds.push_back(
            {{"name", threshold.name.str()},
             {"type", threshold.type.str()},
             {"enabled", threshold.enabled},
             {"exclusive", threshold.exclusive},
             {"range", threshold.hasRange ? nlohmann::json::array({threshold.from, threshold.to}) : nlohmann::json()},
             {"found", static_cast<bool>(selection.GetThresholdFound()[t])},
             {"valueRange", selection.GetThresholdRanges()[t].ToJson()}});
    }
    out["threshold"] = {{"enabled", m_thresholds.IsThresholdEnabled()}, {"thresholds", thresholds}};

    nlohmann::json results;
    selection.WriteSettings(results);
    out["selection"] = results;
}
