// The model store's contents as JSON, for inspection and for tests of the
// commands that fill it (layout in docs/state-json-store.md).
#pragma once

#include <nlohmann/json_fwd.hpp>

class ktModelManager;

void WriteStoreState(const ktModelManager& store, nlohmann::json& out);
