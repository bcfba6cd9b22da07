// The display of one model in a viewer: a visual object bound to the model
// (it holds the model's handle while it exists) whose children are the
// objects created on it.
#pragma once

#include <set>

#include <map>
#include <memory>
#include <mutex>

#include "AUptr.h"
#include "Interfaces.h"
#include "ModelGroupSelection.h"
#include "ModelGroupSettings.h"
#include "VisObject.h"

class ktGrid;
class ktModel;
class ktProperty;
namespace scene {
struct GridShape;
}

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
    int AddFaultFaces(const CString& name) override;
    void ShowAxis3D(bool show) override;
    void ShowLegend(bool show) override;
    int AddTitle() override;
    IVisObject* GetVisObject() override { return this; }
    void SetActivePropertyManagerIndex(int index) override;
    AUptr<ktPropertyManager> GetActivePropertyManager() override;
    AUptr<ktWellManager> GetWellManager() override;
    void SetIJKExtents(const IJKExtents& extents) override;
    void EnableExtents(bool enable) override;
    void SetHiddenLocalGrids(const std::vector<CString>& names) override;
    bool IsLocalGridHidden(const CString& name) const { return m_hiddenLocalGrids.count(name) != 0; }
    ktSCResult* GetSCResult(int kind) override;
    void UpdateData(int what) override;
    ktModel* GetModel() override { return m_model.get(); }

    const AUptr<ktModel>& GetModelHandle() const { return m_model; }
    int GetActivePropertyManagerIndex() const { return m_activeManager; }
    const IJKExtents& GetIJKExtents() const { return m_extents; }
    bool IsExtentsEnabled() const { return m_extentsEnabled; }
    // Number of UpdateData calls, in all and with a flag value.
    int GetUpdateCount() const { return m_updateCount; }
    int GetUpdateCount(int what) const;

    // Time animation, thresholds and active property (the ITimeAnimate,
    // IThreshold and IActiveProp of the object).
    CTimeAnimate& GetTimeAnimate() { return m_timeAnimate; }
    const CTimeAnimate& GetTimeAnimate() const { return m_timeAnimate; }
    CThresholdSet& GetThresholds() { return m_thresholds; }
    const CThresholdSet& GetThresholds() const { return m_thresholds; }
    CActiveProp& GetActiveProp() { return m_activeProp; }
    const CActiveProp& GetActiveProp() const { return m_activeProp; }
    // Whether SetIJKExtents was called; until then the box is the grid.
    bool IsIJKExtentsSet() const { return m_extentsSet; }
    AUptr<ktGrid> GetGrid() const;
    // The shape of the model's grid (scene::ShapeOf), made when first asked
    // for and kept while the model has that grid: its geometry does not
    // change, and finding it is a pass over every point.
    std::shared_ptr<const scene::GridShape> GridShape() const;
    // The box of the grid's active cells (min then max), kept like its
    // shape: a picture is fitted to it, and on a grid of shared nodes with
    // inactive cells finding it is a pass over every cell. False without
    // a usable grid.
    bool ActiveCellsBox(float box[2][3]) const;
    // The value range of the active property over every time step (for a
    // recurrent one: what the colours span), kept until the property, its
    // steps or the cells' values (UpdateData(16)) change: finding it is a
    // pass over every step's values. Not valid without values.
    ktValueRange AllStepsRange() const;
    AUptr<ktPropertyManager> GetActiveManager() const;
    // The simulator's number of the active time step, -1 without steps.
    int GetActiveTimeStep() const { return m_timeAnimate.GetActiveTimeStep(); }
    // The property of that name and type ("静态属性" or "动态属性") in the
    // active manager, at the active time step when recurrent; empty if none.
    AUptr<ktProperty> FindModelProperty(const CString& name, const CString& type) const;
    // The selection results and ranges, brought up to date first.
    const CModelGroupSelection& GetSelection() const;

    // Host side: the user's special region (selection result 3), one flag
    // per active cell in GBDESC order; false, and nothing changed, when the
    // count is not the grid's number of active cells.
    bool SetUserSpecialRegion(const bool* flags, int count);
    void ClearUserSpecialRegion();

    // Called by the settings whenever a change makes the selection results
    // and ranges stale.
    void SettingsChanged() { m_selection.Invalidate(); }

protected:
    IDVInterface* QueryInterface(const CString& name) override;
    void WriteSettings(nlohmann::json& out) const override;
    // The time animation, active property, thresholds and selection results.
    void WriteModelSettings(nlohmann::json& out) const;
    // Adds a child; 0 when the viewer already has an object of that name.
    int AddChildObject(std::unique_ptr<CVisObject> child);

private:
    AUptr<ktModel> m_model;
    int m_activeManager = 0;
    IJKExtents m_extents;
    bool m_extentsEnabled = false;
    std::set<CString> m_hiddenLocalGrids;
    bool m_extentsSet = false;
    int m_updateCount = 0;
    std::map<int, int> m_updateCounts;
    CTimeAnimate m_timeAnimate{this};
    CThresholdSet m_thresholds{this};
    CActiveProp m_activeProp{this};
    // Computed on demand, also from const readers such as the state writer.
    mutable CModelGroupSelection m_selection;
    mutable std::mutex m_shapeMutex;
    mutable AUptr<ktGrid> m_shapeGrid;
    mutable std::shared_ptr<const scene::GridShape> m_gridShape;
    mutable AUptr<ktGrid> m_boxGrid;
    mutable bool m_activeBoxValid = false;
    mutable float m_activeBox[2][3] = {};
    // The range over every step, the steps' properties it was found over
    // and the count of value changes it saw.
    mutable std::mutex m_rangeMutex;
    mutable std::vector<AUptr<ktProperty>> m_rangeSteps;
    mutable int m_rangeValueChanges = -1;
    mutable ktValueRange m_allStepsRange;
    int m_valueChanges = 0;
};
