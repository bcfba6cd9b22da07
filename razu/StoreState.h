// The model store's contents as JSON, for inspection and for tests of the
// commands that fill it (layout in docs/state-json-store.md).
#pragma once

#include <nlohmann/json_fwd.hpp>

class ktModelManager;

void WriteStoreState(const ktModelManager& store, nlohmann::json& out);

struct StoreStateOptions {
    // Each summary vector's key and unit, beside their count.
    bool summaryVectors = false;
};
void WriteStoreState(const ktModelManager& store, nlohmann::json& out, const StoreStateOptions& options);

// Every text of a JSON value, object keys included, as UTF-8 through
// AfxTextToUtf8 (names from files in GB2312, damaged bytes): the JSON
// writer refuses text that is no UTF-8. Call it before a state leaves the
// process.
void ConvertStateTextsToUtf8(nlohmann::json& value);
