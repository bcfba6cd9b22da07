/*
 * Gathers per-realisation data into lists and totals for the whole ensemble, walking the
 * realisations afresh on each call.
 */
#include "ktEnsemble.h"

#include <set>

std::vector<AUptr<ktSummary>> ktEnsemble::GetCases() const {
    std::vector<AUptr<ktSummary>> cases;
    cases.reserve(m_Realisations.size());
    // An empty summary handle is passed on too, so entry i always belongs to realisation i.
    for (const ktRealisation& r : m_Realisations) cases.push_back(r.summary);
    return cases;
}

std::vector<CString> ktEnsemble::GetParameterNames() const {
    std::set<CString> names;
    for (const ktRealisation& r : m_Realisations)
        for (const auto& entry : r.parameters) names.insert(entry.first);
    return std::vector<CString>(names.begin(), names.end());
}

size_t ktEnsemble::GetLoadedBytes() const {
    size_t bytes = 0;
    for (const ktRealisation& r : m_Realisations)
        if (r.summary) bytes += r.summary->GetLoadedBytes();
    return bytes;
}
