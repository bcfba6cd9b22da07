// Cell properties: one value per active cell in GBDESC order, collected per
// time step (the static collection has the time step -1) in a property
// manager that shares the model's grid.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <memory>
#include <vector>

#include "AUptr.h"
#include "afxstr.h"
#include "afxtempl.h"
#include "ktGrid.h"
#include "ktObject.h"
#include "ktTime.h"

class ktProperty {
public:
    enum DataType { IntType = 0, FloatType = 1 };
    static constexpr int nNullTimeStep = -1;

    // The data array is shared with whatever produced it, never copied.
    ktProperty(const CString& name, const CString& unit, AUptrArray<char> data, int count, DataType type,
               int timeStep);
    // A property whose values are made by `make` the first time they are
    // asked for (GetData), once, also when several threads ask at once;
    // copies of the property share them. `make` returns the `count` values,
    // or throws (std::bad_alloc) when they cannot be had.
    ktProperty(const CString& name, const CString& unit, std::function<AUptrArray<char>()> make, int count,
               DataType type, int timeStep);
    ktProperty(const ktProperty&) = default;
    ktProperty& operator=(const ktProperty&) = default;
    virtual ~ktProperty();

    CString GetName() const { return m_strName; }
    CString GetUnit() const { return m_strUnit; }
    int GetTimeStep() const { return m_nTimeStep; }
    DataType GetDataType() const { return m_eDataType; }
    int GetDataCount() const { return m_nDataCount; }
    AUptrArray<char> GetData() const { return m_pMade ? m_pMade->Get() : m_pData; }
    // False for a property whose values have not been made yet.
    bool HasData() const { return !m_pMade || m_pMade->Done(); }

    static CString GetInitTypeName() { return "静态属性"; }
    static CString GetRecurTypeName() { return "动态属性"; }
    static CString GetCellNaturalIndexName() { return "Cells"; }
    static CString GetCellINaturalIndexName() { return "IIndex"; }
    static CString GetCellJNaturalIndexName() { return "JIndex"; }
    static CString GetCellKNaturalIndexName() { return "KIndex"; }

private:
    CString m_strName;
    CString m_strUnit;
    int m_nTimeStep;
    DataType m_eDataType;
    int m_nDataCount;
    AUptrArray<char> m_pData;

    // The values of a property made on first use.
    class Made {
    public:
        explicit Made(std::function<AUptrArray<char>()> make) : m_make(std::move(make)) {}
        AUptrArray<char> Get();
        bool Done() const;

    private:
        std::function<AUptrArray<char>()> m_make;
        std::once_flag m_once;
        AUptrArray<char> m_data;
        std::atomic<bool> m_done{false};
    };
    std::shared_ptr<Made> m_pMade;
};

class ktPropertyCollection : public CArray<AUptr<ktProperty>> {
public:
    ktPropertyCollection(int timeStep, ktTime time) : m_nTimeStep(timeStep), m_Time(time) {}

    int GetTimeStep() const { return m_nTimeStep; }
    ktTime GetTime() const { return m_Time; }
    int GetPropertyCount() const { return GetCount(); }
    // An index outside 0..count-1 raises CInvalidArgException.
    AUptr<ktProperty> GetPropertyAt(int index) const { return GetAt(index); }

    // Appends; names are not checked, so a name may occur twice.
    int AddProperty(AUptr<ktProperty> property);
    // The first property of that name (exact comparison); empty when none.
    AUptr<ktProperty> FindProperty(const CString& name) const;
    AUptr<IIterator1<ktProperty>> CreatePropertyIterator() const;

private:
    int m_nTimeStep;
    ktTime m_Time;
};

class ktPropertyManager : public ktObject {
public:
    ktPropertyManager(const CString& id, AUptr<ktGrid> grid);

    CString GetClassID() const override { return "ktPropertyManager"; }
    static CString GetManagerID() { return "属性管理器"; }

    AUptr<ktGrid> GetGrid() const { return m_pGrid; }
    AUptr<ktPropertyCollection> GetInitPropertyCollection() const {
        return GetPropertyCollection(ktProperty::nNullTimeStep);
    }
    AUptr<ktPropertyCollection> GetRecurPropertyCollection(int timeStep) const {
        return GetPropertyCollection(timeStep);
    }

    // Keeps the collection under its time step. A collection already held
    // for that time step is replaced (and released); returns true then.
    bool AddPropertyCollection(AUptr<ktPropertyCollection> collection);
    // The collection of that time step; empty when none.
    AUptr<ktPropertyCollection> GetPropertyCollection(int timeStep) const;
    // All collections, the static one included, in ascending time step order.
    int GetPropertyCollectionCount() const { return static_cast<int>(m_collections.size()); }
    AUptr<ktPropertyCollection> GetPropertyCollectionAt(int index) const;
    AUptr<IIterator1<ktPropertyCollection>> CreateCollectionIterator() const;

    // Number of recurrent time steps (every collection but the static one).
    int GetTotalTimeSteps() const;
    // Replaces the array's contents by the recurrent time step numbers, in
    // ascending order; returns their number.
    int GetTotalTimeSteps(CArray<int>& timeSteps) const;
    // The distinct names of the recurrent properties, in the order they first
    // occur when the time steps are walked in ascending order.
    AUptr<CStringArray> GetRecurPropertyNameCollection() const;
    // The first property of that name in the collection of that time step;
    // empty when there is none.
    AUptr<ktProperty> FindProperty(const CString& name, int timeStep) const;

private:
    std::vector<AUptr<ktPropertyCollection>>::const_iterator LowerBound(int timeStep) const;

    AUptr<ktGrid> m_pGrid;
    // Sorted by time step.
    std::vector<AUptr<ktPropertyCollection>> m_collections;
};
