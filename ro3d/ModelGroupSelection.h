// What a model-group object computes from its settings and its model's
// values: the four selection results and the value ranges of the active
// property and of the thresholded properties. Computed on demand and kept
// until a setting changes, UpdateData(16) reports changed values, or the
// properties they were made from are no longer those the settings name.
#pragma once

#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "AUptr.h"
#include "ktSCResult.h"

class CModelGroupObj;
class ktProperty;
class ktPropertyManager;

struct ktValueRange {
    bool valid = false;  // false when the property has no value that is a number
    float min = 0.0f;
    float max = 0.0f;

    static ktValueRange Of(const ktProperty& property);
    // [min, max], or null when not valid.
    nlohmann::json ToJson() const;
};

class CModelGroupSelection {
public:
    // The results hold one flag per active cell of the model's grid.
    explicit CModelGroupSelection(int nCells);
    CModelGroupSelection(const CModelGroupSelection&) = delete;
    CModelGroupSelection& operator=(const CModelGroupSelection&) = delete;

    void Invalidate() { m_valid = false; }
    // Cell values changed in place: the ranges and a thresholded region of
    // interest are stale, the other results are not.
    void InvalidateValues() { m_valuesStale = true; }
    void Update(const CModelGroupObj& owner);
    // Brings the result of one kind up to date, recomputing only when that
    // kind depends on what changed.
    void UpdateFor(const CModelGroupObj& owner, int kind);

    // Null for a kind other than 0 to 3. Kind 3 is the host's and is never
    // recomputed.
    ktSCResult* GetResult(int kind);
    const ktSCResult* GetResult(int kind) const { return const_cast<CModelGroupSelection*>(this)->GetResult(kind); }
    const ktValueRange& GetActiveRange() const { return m_activeRange; }
    // One per threshold, in the thresholds' order.
    const std::vector<ktValueRange>& GetThresholdRanges() const { return m_thresholdRanges; }
    const std::vector<bool>& GetThresholdFound() const { return m_thresholdFound; }
    // Number of recomputations so far.
    int GetComputeCount() const { return m_computeCount; }

    void WriteSettings(nlohmann::json& out) const;

    // The value of a property at a cell position, whatever its data type.
    static float ValueAt(const ktProperty& property, int position);

private:
    struct Inputs {
        AUptr<ktPropertyManager> manager;
        int timeStep = -1;
        AUptr<ktProperty> activeProperty;
        std::vector<AUptr<ktProperty>> thresholdProperties;
        bool operator==(const Inputs& other) const;
    };
    static Inputs Collect(const CModelGroupObj& owner);
    void Compute(const CModelGroupObj& owner);

    int m_nCells;
    ktSCResult m_results[ktSCResult::nKinds];
    bool m_valid = false;
    bool m_valuesStale = false;
    Inputs m_inputs;
    ktValueRange m_activeRange;
    std::vector<ktValueRange> m_thresholdRanges;
    std::vector<bool> m_thresholdFound;
    int m_computeCount = 0;
};
