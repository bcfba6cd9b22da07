/*
 * Keeps creation, deletion and state writing of the store where ktModelManager is a complete type,
 * so its holders need only a forward declaration.
 */
#include "HostModelStore.h"

#include <nlohmann/json.hpp>

#include "StoreState.h"
#include "ktModel.h"

void ModelStoreDeleter::operator()(ktModelManager* store) const { delete store; }

std::unique_ptr<ktModelManager, ModelStoreDeleter> CreateHostModelStore() {
    return std::unique_ptr<ktModelManager, ModelStoreDeleter>(new ktModelManager());
}

void WriteHostModelStoreState(const ktModelManager* store, nlohmann::json& out, const StoreStateOptions& options) {
    if (store) WriteStoreState(*store, out, options);
}
