// An ensemble: the realisations of a study (runs of one model with varied
// inputs), each a case's summary with its parameters, held by the store
// under an ID. Only the realisations' headers are held from the start; the
// values of a vector are read from every realisation when it is asked for.
#pragma once

#include <map>
#include <vector>

#include "AUptr.h"
#include "afxstr.h"
#include "ktObject.h"
#include "ktSummary.h"

struct ktRealisation {
    CString name;  // "real-3"
    AUptr<ktSummary> summary;
    std::map<CString, double> parameters;  // from the ensemble's table; may be empty
};

class ktEnsemble : public ktObject {
public:
    explicit ktEnsemble(const CString& id) : ktObject(id) {}
    CString GetClassID() const override { return "ktEnsemble"; }

    void AddRealisation(ktRealisation realisation) { m_Realisations.push_back(std::move(realisation)); }
    int GetRealisationCount() const { return static_cast<int>(m_Realisations.size()); }
    const ktRealisation& GetRealisation(int index) const { return m_Realisations.at(static_cast<size_t>(index)); }
    // The realisations' summaries, in their order.
    std::vector<AUptr<ktSummary>> GetCases() const;
    // Every parameter name of any realisation, sorted.
    std::vector<CString> GetParameterNames() const;
    // Mean, P10, P50 and P90 of one vector over the realisations (see
    // ComputeSummaryStatistics).
    bool ComputeStatistics(const CString& key, ktSummaryStatistics& out, CString& error) const {
        return ComputeSummaryStatistics(GetCases(), key, out, error);
    }
    // Bytes of values read so far over all realisations.
    size_t GetLoadedBytes() const;

private:
    std::vector<ktRealisation> m_Realisations;
};
