// The document's model store as the host holds it.
#pragma once

#include <memory>

#include <nlohmann/json_fwd.hpp>

#include "StoreState.h"

class ktModelManager;

struct ModelStoreDeleter {
    void operator()(ktModelManager* store) const;
};

std::unique_ptr<ktModelManager, ModelStoreDeleter> CreateHostModelStore();
void WriteHostModelStoreState(const ktModelManager* store, nlohmann::json& out,
                              const StoreStateOptions& options = StoreStateOptions());
