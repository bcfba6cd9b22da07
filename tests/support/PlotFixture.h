// Summary vectors held in memory for plot tests: a case's vectors given as
// keys, units and values at common days after the start date.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "razu.h"

class MemorySummarySource : public ktSummarySource {
public:
    // `broken`: every read fails, as when the values file went away.
    MemorySummarySource(std::vector<std::vector<float>> values, bool broken)
        : m_values(std::move(values)), m_broken(broken) {}
    bool Load(const std::vector<int>& vectors, std::vector<std::vector<float>>& values, CString& error) override {
        if (m_broken) {
            error = "the values file is gone";
            return false;
        }
        for (int v : vectors) values.push_back(m_values.at(static_cast<size_t>(v)));
        return true;
    }

private:
    std::vector<std::vector<float>> m_values;
    bool m_broken;
};

struct SummaryVectorValues {
    std::string key, unit;
    std::vector<float> values;
};

// A case's summary of those vectors at `days` after `start`.
inline AUptr<ktSummary> MakeSummary(const CString& name, const ktTime& start, const std::vector<double>& days,
                                    const std::vector<SummaryVectorValues>& vectors, bool broken = false) {
    std::vector<ktSummaryVector> header;
    std::vector<std::vector<float>> values;
    for (const SummaryVectorValues& v : vectors) {
        ktSummaryVector h;
        h.key = CString(v.key);
        h.keyword = CString(v.key.substr(0, v.key.find(':')));
        h.unit = CString(v.unit);
        header.push_back(h);
        values.push_back(v.values);
    }
    return AUptr<ktSummary>(
        new ktSummary(name, start, 0, header, days, std::make_shared<MemorySummarySource>(values, broken)));
}

// Gives the model such a summary.
inline void AttachSummary(const AUptr<ktModel>& model, const ktTime& start, const std::vector<double>& days,
                          const std::vector<SummaryVectorValues>& vectors, bool broken = false) {
    model->SetSummary(MakeSummary(model->GetObjID(), start, days, vectors, broken));
}
