/*
 * Holds property values and files them by time step. A property either has its array from the
 * start or shares a Made that runs its function on the first GetData. The manager keeps its
 * collections sorted by time step, so LowerBound serves both lookup and insertion, and the static
 * collection at step -1 comes before recurrent ones numbered from 0. Lookups by name walk a
 * collection from its start.
 */
#include "ktProperty.h"

#include <algorithm>
#include <unordered_set>

#include "DebugAssert.h"

ktProperty::ktProperty(const CString& name, const CString& unit, AUptrArray<char> data, int count, DataType type,
                       int timeStep)
    : m_strName(name),
      m_strUnit(unit),
      m_nTimeStep(timeStep),
      m_eDataType(type),
      m_nDataCount(count),
      m_pData(std::move(data)) {}

ktProperty::ktProperty(const CString& name, const CString& unit, std::function<AUptrArray<char>()> make, int count,
                       DataType type, int timeStep)
    : m_strName(name),
      m_strUnit(unit),
      m_nTimeStep(timeStep),
      m_eDataType(type),
      m_nDataCount(count),
      m_pMade(std::make_shared<Made>(std::move(make))) {}

ktProperty::~ktProperty() {}

AUptrArray<char> ktProperty::Made::Get() {
    // Threads that arrive during the first call wait here until it ends. If m_make throws, the
    // flag stays unset and m_make is kept, so the exception reaches the caller and a later call
    // tries again.
    std::call_once(m_once, [this] {
        m_data = m_make();
        m_make = nullptr;  // what it held (the grid) is no longer needed
        // Set last, so HasData turns true only once m_data is in place.
        m_done = true;
    });
    return m_data;
}

bool ktProperty::Made::Done() const { return m_done; }

int ktPropertyCollection::AddProperty(AUptr<ktProperty> property) {
    ASSERT(!property.IsEmpty());
    return Add(property);
}

AUptr<ktProperty> ktPropertyCollection::FindProperty(const CString& name) const {
    for (const auto& property : *this)
        if (property->GetName() == name) return property;
    return AUptr<ktProperty>();
}

AUptr<IIterator1<ktProperty>> ktPropertyCollection::CreatePropertyIterator() const {
    return AUptr<IIterator1<ktProperty>>(new ktArrayIterator1<ktProperty>(*this));
}

ktPropertyManager::ktPropertyManager(const CString& id, AUptr<ktGrid> grid) : ktObject(id), m_pGrid(grid) {}

// Gives the first collection whose step is not below timeStep, which need not be an equal one:
// with steps -1, 0 and 5, asking for 3 gives the collection of 5 and asking for 6 gives end().
// Callers therefore test for the end and then for equality.
std::vector<AUptr<ktPropertyCollection>>::const_iterator ktPropertyManager::LowerBound(int timeStep) const {
    return std::lower_bound(m_collections.begin(), m_collections.end(), timeStep,
                            [](const AUptr<ktPropertyCollection>& c, int step) { return c->GetTimeStep() < step; });
}

bool ktPropertyManager::AddPropertyCollection(AUptr<ktPropertyCollection> collection) {
    ASSERT(!collection.IsEmpty());
    auto at = LowerBound(collection->GetTimeStep());
    // An index, because LowerBound returns a const iterator, through which the slot cannot be
    // assigned.
    size_t index = static_cast<size_t>(at - m_collections.begin());
    if (at != m_collections.end() && (*at)->GetTimeStep() == collection->GetTimeStep()) {
        m_collections[index] = collection;
        return true;
    }
    // Inserting in front of the first later step keeps the order that the binary search relies on.
    m_collections.insert(m_collections.begin() + static_cast<std::ptrdiff_t>(index), collection);
    return false;
}

AUptr<ktPropertyCollection> ktPropertyManager::GetPropertyCollection(int timeStep) const {
    auto at = LowerBound(timeStep);
    if (at != m_collections.end() && (*at)->GetTimeStep() == timeStep) return *at;
    return AUptr<ktPropertyCollection>();
}

AUptr<ktPropertyCollection> ktPropertyManager::GetPropertyCollectionAt(int index) const {
    if (index < 0 || index >= GetPropertyCollectionCount()) throw CInvalidArgException();
    return m_collections[static_cast<size_t>(index)];
}

AUptr<IIterator1<ktPropertyCollection>> ktPropertyManager::CreateCollectionIterator() const {
    CArray<AUptr<ktPropertyCollection>> items;
    for (const auto& c : m_collections) items.Add(c);
    return AUptr<IIterator1<ktPropertyCollection>>(new ktArrayIterator1<ktPropertyCollection>(items));
}

int ktPropertyManager::GetTotalTimeSteps() const {
    int count = 0;
    for (const auto& c : m_collections)
        if (c->GetTimeStep() != ktProperty::nNullTimeStep) ++count;
    return count;
}

int ktPropertyManager::GetTotalTimeSteps(CArray<int>& timeSteps) const {
    timeSteps.RemoveAll();
    for (const auto& c : m_collections)
        if (c->GetTimeStep() != ktProperty::nNullTimeStep) timeSteps.Add(c->GetTimeStep());
    return timeSteps.GetCount();
}

AUptr<CStringArray> ktPropertyManager::GetRecurPropertyNameCollection() const {
    auto names = MakeAUptr<CStringArray>();
    std::unordered_set<std::string> seen;
    for (const auto& c : m_collections) {
        if (c->GetTimeStep() == ktProperty::nNullTimeStep) continue;
        // The set decides whether a name is new; the array keeps the order of first occurrence.
        for (const auto& property : *c)
            if (seen.insert(property->GetName().str()).second) names->Add(property->GetName());
    }
    return names;
}

AUptr<ktProperty> ktPropertyManager::FindProperty(const CString& name, int timeStep) const {
    AUptr<ktPropertyCollection> collection = GetPropertyCollection(timeStep);
    if (collection.IsEmpty()) return AUptr<ktProperty>();
    return collection->FindProperty(name);
}
