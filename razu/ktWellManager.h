// The wells of a model: one well collection per recurrent time step, the
// measured test wells and the table of well nicknames.
#pragma once

#include "AUptr.h"
#include "afxstr.h"
#include "afxtempl.h"
#include "ktGrid.h"
#include "ktObject.h"
#include "ktTestWell.h"
#include "ktWell.h"

class ktWellManager : public ktObject {
public:
    // An empty well manager: no well collections, no test wells, no nicknames.
    ktWellManager(const CString& id, AUptr<ktGrid> grid);

    CString GetClassID() const override { return "ktWellManager"; }
    static CString GetManagerID() { return "Well"; }

    AUptr<ktGrid> GetGrid() const { return m_pGrid; }

    // Appends the collection; one already held for the same time step is
    // replaced in its place (and released), and the result is true then.
    bool AddWellCollection(AUptr<ktWellCollection> collection);
    int GetWellCollectionCount() const { return m_WellCollections.GetCount(); }
    // In the order added; an index outside raises CInvalidArgException.
    AUptr<ktWellCollection> GetWellCollectionAt(int index) const { return m_WellCollections.GetAt(index); }
    // The collection of that time step; empty when none.
    AUptr<ktWellCollection> FindWellCollection(int timeStep) const;
    AUptr<IIterator1<ktWellCollection>> CreateWellCollectionIterator() const;

    AUptr<ktTestWellCollection> GetTestWellManager() const { return m_pTestWellCollection; }
    void SetTestWellCollection(AUptr<ktTestWellCollection> collection) {
        if (collection != m_pTestWellCollection) m_pTestWellCollection = collection;
    }

    // Exact, case-sensitive well names; a well without a nickname is shown
    // under its own name.
    CString GetWellNickName(const CString& wellName) const {
        CString nickName;
        if (m_WellNickNames.Lookup(wellName, nickName)) return nickName;
        return wellName;
    }
    void SetWellNickName(const CString& wellName, const CString& nickName) {
        m_WellNickNames.SetAt(wellName, nickName);
    }
    const CMapStringToString& GetWellNickNames() const { return m_WellNickNames; }

private:
    AUptr<ktGrid> m_pGrid;
    CArray<AUptr<ktWellCollection>> m_WellCollections;
    AUptr<ktTestWellCollection> m_pTestWellCollection;
    CMapStringToString m_WellNickNames;
};
