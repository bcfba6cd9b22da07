/*
 * Holds the well collections in one array, at most one per time step, and finds them by a linear
 * search on that step.
 */
#include "ktWellManager.h"

#include "DebugAssert.h"

ktWellManager::ktWellManager(const CString& id, AUptr<ktGrid> grid) : ktObject(id), m_pGrid(grid) {}

bool ktWellManager::AddWellCollection(AUptr<ktWellCollection> collection) {
    ASSERT(!collection.IsEmpty());
    for (int i = 0; i < m_WellCollections.GetCount(); ++i) {
        if (m_WellCollections.GetAt(i)->GetTimeStep() == collection->GetTimeStep()) {
            // Overwriting the slot keeps the indices of the others: with steps 5, 10, 20 held, a
            // new 10 takes index 1 and 20 stays at index 2.
            m_WellCollections.SetAt(i, collection);
            return true;
        }
    }
    m_WellCollections.Add(collection);
    return false;
}

AUptr<ktWellCollection> ktWellManager::FindWellCollection(int timeStep) const {
    for (const auto& collection : m_WellCollections)
        if (collection->GetTimeStep() == timeStep) return collection;
    return AUptr<ktWellCollection>();
}

AUptr<IIterator1<ktWellCollection>> ktWellManager::CreateWellCollectionIterator() const {
    return AUptr<IIterator1<ktWellCollection>>(new ktArrayIterator1<ktWellCollection>(m_WellCollections));
}
