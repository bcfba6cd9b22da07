// Models and the model store: a model has its grid and, added in pairs, its
// property managers and well managers; the store holds the models by ID.
// Every object is shared through AUptr, so a model removed from the store
// lives on while a command still holds it.
#pragma once

#include <vector>

#include "AUptr.h"
#include "afxstr.h"
#include "afxtempl.h"
#include "ktEnsemble.h"
#include "ktGrid.h"
#include "ktLocalGrid.h"
#include "ktObject.h"
#include "ktProperty.h"
#include "ktSummary.h"
#include "ktTime.h"
#include "ktWellManager.h"

class ktModel : public ktObject {
public:
    ktModel(const CString& id, const CString& name, AUptr<ktGrid> grid);

    CString GetClassID() const override { return "ktModel"; }
    static CString GetManagerID() { return "模型"; }

    CString GetModelName() const { return m_strName; }
    AUptr<ktGrid> GetGrid() const { return m_pGrid; }
    int GetPropertyManagerCount() const { return m_PropertyManagers.GetCount(); }
    int GetWellManagerCount() const { return m_WellManagers.GetCount(); }
    // In the order added; an index outside raises CInvalidArgException.
    AUptr<ktPropertyManager> GetPropertyManager(int index) const { return m_PropertyManagers.GetAt(index); }
    AUptr<ktWellManager> GetWellManager(int index) const { return m_WellManagers.GetAt(index); }

    // Adds both managers. A manager whose ID the model already holds in the
    // same list replaces that one in its place; returns true when either did.
    bool AddPropertyManager(AUptr<ktPropertyManager> propertyManager, AUptr<ktWellManager> wellManager);
    // Exact ID comparison; empty when none.
    AUptr<ktPropertyManager> FindPropertyManager(const CString& id) const;
    AUptr<ktWellManager> FindWellManager(CString id) const;

    // What a simulator case says beyond the grid: the run's start date,
    // the map axes (six numbers: a point on the y axis, the origin, a point
    // on the x axis) and the grid's length unit. Absent for the own format.
    void SetStartDate(const ktTime& date) { m_StartDate = date, m_bHasStartDate = true; }
    bool HasStartDate() const { return m_bHasStartDate; }
    ktTime GetStartDate() const { return m_StartDate; }
    void SetMapAxes(const std::vector<float>& axes) { m_MapAxes = axes; }
    const std::vector<float>& GetMapAxes() const { return m_MapAxes; }
    void SetGridUnit(const CString& unit) { m_strGridUnit = unit; }
    CString GetGridUnit() const { return m_strGridUnit; }
    // The case's summary vectors; empty when the run wrote none.
    void SetSummary(AUptr<ktSummary> summary) { m_pSummary = std::move(summary); }
    AUptr<ktSummary> GetSummary() const { return m_pSummary; }
    // The local grids of a simulator case, in file order, and the
    // non-neighbour connections of its main grid (ktLocalGrid.h).
    void AddLocalGrid(AUptr<ktLocalGrid> grid) { m_LocalGrids.push_back(std::move(grid)); }
    int GetLocalGridCount() const { return static_cast<int>(m_LocalGrids.size()); }
    // An index outside raises CInvalidArgException.
    AUptr<ktLocalGrid> GetLocalGrid(int index) const {
        if (index < 0 || index >= GetLocalGridCount()) throw CInvalidArgException();
        return m_LocalGrids[static_cast<size_t>(index)];
    }
    // Exact name comparison; empty when none.
    AUptr<ktLocalGrid> FindLocalGrid(const CString& name) const {
        for (const AUptr<ktLocalGrid>& grid : m_LocalGrids)
            if (grid->GetName() == name) return grid;
        return AUptr<ktLocalGrid>();
    }
    void SetNonNeighbourConnections(ktNonNeighbourConnections connections) { m_NNCs = std::move(connections); }
    const ktNonNeighbourConnections& GetNonNeighbourConnections() const { return m_NNCs; }

private:
    std::vector<AUptr<ktLocalGrid>> m_LocalGrids;
    ktNonNeighbourConnections m_NNCs;
    ktTime m_StartDate{0, 0, 0};
    bool m_bHasStartDate = false;
    std::vector<float> m_MapAxes;
    CString m_strGridUnit;
    AUptr<ktSummary> m_pSummary;
    CString m_strName;
    AUptr<ktGrid> m_pGrid;
    CArray<AUptr<ktPropertyManager>> m_PropertyManagers;
    CArray<AUptr<ktWellManager>> m_WellManagers;
};

class ktModelManager {
public:
    ktModelManager() {}
    ktModelManager(const ktModelManager&) = delete;
    ktModelManager& operator=(const ktModelManager&) = delete;

    int GetModelCount() const { return m_Models.GetCount(); }
    // In the order added; an index outside raises CInvalidArgException.
    AUptr<ktModel> GetModelAt(int index) const { return m_Models.GetAt(index); }

    // Adds the model. A model of the same ID (exact comparison) is replaced
    // in its place and released by the store; returns true then.
    bool AddModel(AUptr<ktModel> model);
    // The model of that ID (exact comparison); empty when none.
    AUptr<ktModel> Find(const CString& id) const;
    // Takes that model (the same object) out of the store; false when the
    // store does not hold it.
    bool RemoveModel(AUptr<ktModel> model);
    AUptr<IIterator<ktModel>> CreateModelIterator() const;

    // Ensembles of realisations' summaries, by ID: one of the same ID is
    // replaced in its place (true then).
    bool AddEnsemble(AUptr<ktEnsemble> ensemble);
    AUptr<ktEnsemble> FindEnsemble(const CString& id) const;
    int GetEnsembleCount() const { return static_cast<int>(m_Ensembles.size()); }
    AUptr<ktEnsemble> GetEnsembleAt(int index) const { return m_Ensembles.at(static_cast<size_t>(index)); }

    // Observers are not owned; one must be removed before it is destroyed.
    void AddObserver(IObserver* observer);
    void RemoveObserver(IObserver* observer);

private:
    void NotifyAdded(const AUptr<ktModel>& model) const;
    void NotifyRemoved(const AUptr<ktModel>& model) const;

    CArray<AUptr<ktModel>> m_Models;
    std::vector<AUptr<ktEnsemble>> m_Ensembles;
    std::vector<IObserver*> m_Observers;
};
