/*
 * Works out, for each cell of a model, whether it is selected by the IJK box and by the enabled
 * thresholds, together with the value ranges those thresholds and the active property use. A
 * request first gathers the properties that the settings currently name and compares them with
 * those of the last run. If they differ, or a flag marks the results stale, one pass rebuilds the
 * ranges, then the thresholds to test, then the cell flags. Changed values have a flag of their
 * own, so that results which don't depend on them can be served without that pass.
 */
#include "ModelGroupSelection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "ModelGroupObj.h"
#include "PictureThreads.h"
#include "ktGrid.h"
#include "ktProperty.h"

// A default-constructed json value is null, which keeps "no range" distinct from a range of 0 to
// 0.
nlohmann::json ktValueRange::ToJson() const {
    if (!valid) return nlohmann::json();
    return nlohmann::json::array({min, max});
}

namespace {

// Values below this many are not worth another thread.
const long long kValuesPerPart = 250000;

// Reads a property's values as floats without touching its shared handle
// per cell (the selection passes run over millions of cells).
class ValueReader {
public:
    explicit ValueReader(const ktProperty& property) : m_data(property.GetData()) {
        if (property.GetDataType() == ktProperty::IntType)
            m_ints = m_data.as<int>();
        else
            m_floats = m_data.as<float>();
    }
    // Integers beyond 2^24 lose precision here: 16777217 is read as 16777216.
    float operator()(int position) const {
        return m_ints ? static_cast<float>(m_ints[position]) : m_floats[position];
    }

private:
    // The reader's own handle on the array that one of the two pointers below points into.
    AUptrArray<char> m_data;
    const int* m_ints = nullptr;
    const float* m_floats = nullptr;
};

}  // namespace

float CModelGroupSelection::ValueAt(const ktProperty& property, int position) {
    return ValueReader(property)(position);
}

ktValueRange ktValueRange::Of(const ktProperty& property) {
    ktValueRange range;
    if (property.GetData().IsEmpty()) return range;
    const ValueReader value(property);
    // The first valid part is copied whole, so the default zeros never enter the range: 5 and 7
    // give 5 to 7, not 0 to 7.
    auto merge = [](ktValueRange& into, const ktValueRange& part) {
        if (!part.valid) return;
        if (!into.valid) {
            into = part;
            return;
        }
        // The earlier of two equal values is kept (0 and -0), as one pass
        // in order keeps it.
        into.min = std::min(into.min, part.min);
        into.max = std::max(into.max, part.max);
    };
    // In parts at once, joined in order.
    const long long count = property.GetDataCount();
    // 1,000,000 values make 1,000,000 / 250,000 + 1 = 5 parts, unless four per thread is fewer;
    // below 250,000 there is one part.
    const int parts = static_cast<int>(std::min<long long>(4LL * ro3d::PictureThreads(), count / kValuesPerPart + 1));
    std::vector<ktValueRange> ofPart(static_cast<size_t>(parts));
    ro3d::ForEachPiece(parts, [&](int part) {
        long long begin, end;
        ro3d::PartRange(count, part, parts, begin, end);
        ktValueRange mine;
        for (long long p = begin; p < end; ++p) {
            const float v = value(static_cast<int>(p));
            // A NaN taken first would stay, since comparisons with it are false. A property
            // holding nothing but NaN ends with an invalid range.
            if (std::isnan(v)) continue;
            merge(mine, ktValueRange{true, v, v});
        }
        // Each part writes its own slot only, so the parts need no lock.
        ofPart[part] = mine;
    });
    for (const ktValueRange& part : ofPart) merge(range, part);
    return range;
}

// A negative count is treated as no cells. All and UserSpecialRegion get their starting flags
// here, and Compute leaves both alone.
CModelGroupSelection::CModelGroupSelection(int nCells) : m_nCells(std::max(nCells, 0)) {
    m_results[ktSCResult::All] = ktSCResult(m_nCells, true);
    m_results[ktSCResult::ModelROI] = ktSCResult(m_nCells, true);
    m_results[ktSCResult::IJKSelection] = ktSCResult(m_nCells, true);
    m_results[ktSCResult::UserSpecialRegion] = ktSCResult(m_nCells, false);
}

// Covers only which properties are in use. A changed box, threshold range or enabled state doesn't
// show up here and has to arrive through Invalidate.
bool CModelGroupSelection::Inputs::operator==(const Inputs& other) const {
    return manager == other.manager && timeStep == other.timeStep && activeProperty == other.activeProperty &&
           thresholdProperties == other.thresholdProperties;
}

CModelGroupSelection::Inputs CModelGroupSelection::Collect(const CModelGroupObj& owner) {
    Inputs inputs;
    inputs.manager = owner.GetActiveManager();
    inputs.timeStep = owner.GetActiveTimeStep();
    const CActiveProp& active = owner.GetActiveProp();
    inputs.activeProperty = owner.FindModelProperty(active.GetActivePropName(), active.GetActivePropType());
    // A threshold whose property isn't found still gets its entry, because Compute pairs the two
    // lists by index.
    for (const ktThreshold& t : owner.GetThresholds().GetThresholds())
        inputs.thresholdProperties.push_back(owner.FindModelProperty(t.name, t.type));
    return inputs;
}

ktSCResult* CModelGroupSelection::GetResult(int kind) {
    if (kind < 0 || kind >= ktSCResult::nKinds) return nullptr;
    return &m_results[kind];
}

// The inputs are stored before Compute, which reads them from the member.
void CModelGroupSelection::Update(const CModelGroupObj& owner) {
    Inputs inputs = Collect(owner);
    if (m_valid && !m_valuesStale && inputs == m_inputs) return;
    m_inputs = std::move(inputs);
    Compute(owner);
    m_valid = true;
    m_valuesStale = false;
}

void CModelGroupSelection::UpdateFor(const CModelGroupObj& owner, int kind) {
    const bool dependsOnValues = kind == ktSCResult::ModelROI && owner.GetThresholds().IsThresholdEnabled();
    // Returns without clearing m_valuesStale, so a later request for a thresholded ModelROI still
    // recomputes.
    if (m_valid && m_valuesStale && !dependsOnValues && Collect(owner) == m_inputs) return;
    Update(owner);
}

void CModelGroupSelection::Compute(const CModelGroupObj& owner) {
    ++m_computeCount;
    const std::vector<ktThreshold>& thresholds = owner.GetThresholds().GetThresholds();
    m_activeRange = m_inputs.activeProperty.IsEmpty() ? ktValueRange() : ktValueRange::Of(*m_inputs.activeProperty);
    m_thresholdRanges.assign(thresholds.size(), ktValueRange());
    m_thresholdFound.assign(thresholds.size(), false);

    // A property takes part only when it has one value per cell, so that
    // its values line up with the flags.
    struct Test {
        const ktThreshold* threshold;
        ValueReader value;
        float low, high;
    };
    std::vector<Test> tests;
    for (size_t t = 0; t < thresholds.size(); ++t) {
        const ktProperty* property = m_inputs.thresholdProperties[t].get();
        if (!property) continue;
        m_thresholdRanges[t] = ktValueRange::Of(*property);
        // A property of another length still reports its range but counts as not found and tests
        // no cell.
        const bool usable = !property->GetData().IsEmpty() && property->GetDataCount() == m_nCells;
        m_thresholdFound[t] = usable;
        if (!usable || !thresholds[t].enabled) continue;
        // This empty range remains only when no value is a number, and NaN fails inclusive and
        // exclusive thresholds alike.
        float low = std::numeric_limits<float>::infinity(), high = -low;
        if (thresholds[t].hasRange) {
            low = std::min(thresholds[t].from, thresholds[t].to);
            high = std::max(thresholds[t].from, thresholds[t].to);
        } else if (m_thresholdRanges[t].valid) {
            // With the property's own range, an exclusive threshold passes no cell, as no value
            // lies outside it.
            low = m_thresholdRanges[t].min;
            high = m_thresholdRanges[t].max;
        }
        tests.push_back({&thresholds[t], ValueReader(*property), low, high});
    }
    const bool thresholding = owner.GetThresholds().IsThresholdEnabled();

    AUptr<ktGrid> grid = owner.GetGrid();
    const IJKExtents& box = owner.GetIJKExtents();
    const bool boxSet = owner.IsIJKExtentsSet();
    // The box ends may come in either order: 9 and 4 select 4 to 9, both included.
    const int iLow = std::min(box.iFrom, box.iTo), iHigh = std::max(box.iFrom, box.iTo);
    const int jLow = std::min(box.jFrom, box.jTo), jHigh = std::max(box.jFrom, box.jTo);
    const int kLow = std::min(box.kFrom, box.kTo), kHigh = std::max(box.kFrom, box.kTo);
    ktSCResult& roi = m_results[ktSCResult::ModelROI];
    ktSCResult& ijk = m_results[ktSCResult::IJKSelection];
    for (int p = 0; p < m_nCells; ++p) {
        // Without a box or a grid, each cell counts as inside.
        bool inBox = true;
        if (boxSet && grid) {
            const int n = grid->GetCellNaturalIndex(p);
            const int i = grid->GetCellNaturalIIndex(n), j = grid->GetCellNaturalJIndex(n),
                      k = grid->GetCellNaturalKIndex(n);
            inBox = i >= iLow && i <= iHigh && j >= jLow && j <= jHigh && k >= kLow && k <= kHigh;
        }
        // Recorded even while the extents are disabled; that switch affects only the region of
        // interest below.
        ijk[p] = inBox;
        bool shown = !owner.IsExtentsEnabled() || inBox;
        if (shown && thresholding)
            for (const Test& test : tests)
                if (!test.threshold->Passes(test.value(p), test.low, test.high)) {
                    shown = false;
                    break;
                }
        roi[p] = shown;
    }
}

// Counts the flags as last computed and doesn't bring them up to date first.
void CModelGroupSelection::WriteSettings(nlohmann::json& out) const {
    out["cells"] = m_nCells;
    out["all"] = m_results[ktSCResult::All].CountSelected();
    out["modelROI"] = m_results[ktSCResult::ModelROI].CountSelected();
    out["ijkSelection"] = m_results[ktSCResult::IJKSelection].CountSelected();
    out["userSpecialRegion"] = m_results[ktSCResult::UserSpecialRegion].CountSelected();
}
