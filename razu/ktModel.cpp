/*
 * Keeps models and ensembles in lists that are searched from the start by ID and hold their order
 * of adding. PutByID and FindByID do this for the manager lists of a model and for the store's
 * models; ensembles follow the same rule in a vector of their own, without notices. Adding or
 * removing a model first changes the list and then tells the observers, so an observer that looks
 * into the store while being told sees the new state.
 */
#include "ktModel.h"

#include <algorithm>

#include "DebugAssert.h"

namespace {

// Replaces the element of the same ID in its place, or appends.
template <class T>
bool PutByID(CArray<AUptr<T>>& items, const AUptr<T>& item) {
    for (int i = 0; i < items.GetCount(); ++i) {
        if (items.GetAt(i)->GetObjID() == item->GetObjID()) {
            items.SetAt(i, item);
            return true;
        }
    }
    items.Add(item);
    return false;
}

template <class T>
AUptr<T> FindByID(const CArray<AUptr<T>>& items, const CString& id) {
    for (const auto& item : items)
        if (item->GetObjID() == id) return item;
    return AUptr<T>();
}

}  // namespace

ktModel::ktModel(const CString& id, const CString& name, AUptr<ktGrid> grid)
    : ktObject(id), m_strName(name), m_pGrid(grid) {}

bool ktModel::AddPropertyManager(AUptr<ktPropertyManager> propertyManager, AUptr<ktWellManager> wellManager) {
    ASSERT(!propertyManager.IsEmpty());
    ASSERT(!wellManager.IsEmpty());
    bool replaced = PutByID(m_PropertyManagers, propertyManager);
    // The call stands left of || because the right side is skipped once the left is true: the
    // other order would leave out the well manager whenever the property manager replaced one.
    replaced = PutByID(m_WellManagers, wellManager) || replaced;
    return replaced;
}

AUptr<ktPropertyManager> ktModel::FindPropertyManager(const CString& id) const {
    return FindByID(m_PropertyManagers, id);
}

AUptr<ktWellManager> ktModel::FindWellManager(CString id) const { return FindByID(m_WellManagers, id); }

bool ktModelManager::AddModel(AUptr<ktModel> model) {
    ASSERT(!model.IsEmpty());
    // Taken before PutByID overwrites the slot: this handle keeps the replaced model alive until
    // the observers have been told.
    AUptr<ktModel> old = Find(model->GetObjID());
    PutByID(m_Models, model);
    if (!old.IsEmpty()) NotifyRemoved(old);
    NotifyAdded(model);
    return !old.IsEmpty();
}

AUptr<ktModel> ktModelManager::Find(const CString& id) const { return FindByID(m_Models, id); }

bool ktModelManager::RemoveModel(AUptr<ktModel> model) {
    for (int i = 0; i < m_Models.GetCount(); ++i) {
        // Compares handles, not IDs, so a different model that carries the same ID stays in the
        // store.
        if (m_Models.GetAt(i) == model && !model.IsEmpty()) {
            m_Models.RemoveAt(i);
            NotifyRemoved(model);
            return true;
        }
    }
    return false;
}

bool ktModelManager::AddEnsemble(AUptr<ktEnsemble> ensemble) {
    for (AUptr<ktEnsemble>& held : m_Ensembles)
        if (held->GetObjID() == ensemble->GetObjID()) {
            held = std::move(ensemble);
            return true;
        }
    m_Ensembles.push_back(std::move(ensemble));
    return false;
}

AUptr<ktEnsemble> ktModelManager::FindEnsemble(const CString& id) const {
    for (const AUptr<ktEnsemble>& held : m_Ensembles)
        if (held->GetObjID() == id) return held;
    return nullptr;
}

AUptr<IIterator<ktModel>> ktModelManager::CreateModelIterator() const {
    return AUptr<IIterator<ktModel>>(new ktArrayIterator<ktModel>(m_Models));
}

void ktModelManager::AddObserver(IObserver* observer) {
    ASSERT(observer);
    // An observer registered twice is still told once of each change.
    if (std::find(m_Observers.begin(), m_Observers.end(), observer) == m_Observers.end())
        m_Observers.push_back(observer);
}

void ktModelManager::RemoveObserver(IObserver* observer) {
    m_Observers.erase(std::remove(m_Observers.begin(), m_Observers.end(), observer), m_Observers.end());
}

void ktModelManager::NotifyAdded(const AUptr<ktModel>& model) const {
    // A copy, so an observer may remove itself while being told.
    std::vector<IObserver*> observers = m_Observers;
    // An observer added during the round first hears of the next change.
    for (IObserver* observer : observers) observer->OnObjectAdded(AUptr<ktObject>(model));
}

void ktModelManager::NotifyRemoved(const AUptr<ktModel>& model) const {
    std::vector<IObserver*> observers = m_Observers;
    for (IObserver* observer : observers) observer->OnObjectRemoved(AUptr<ktObject>(model));
}
