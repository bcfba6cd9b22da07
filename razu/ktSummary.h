// A case's summary vectors: the rates, totals and pressures of the field,
// groups, wells, regions, cells, connections, segments and aquifers over
// the run's time. The header (every vector's key and unit, the time of every
// step) is held from the start; a vector's values are read through the
// case's source the first time they are asked for and kept afterwards, so
// memory grows with the vectors used, not with the files.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "AUptr.h"
#include "afxstr.h"
#include "ktTime.h"

// One vector as the summary header describes it.
struct ktSummaryVector {
    // The name the file's own conventions give it: "FOPR", "WOPR:PROD",
    // "RPR:1", "BPR:10,10,3", "COFR:PROD:1,1,1", "SOFR:PROD:3", "AAQP:2",
    // "RWFR:1-2", "LWBHP:LGR1:PROD"; unique within a case.
    CString key;
    CString keyword;  // "WOPR"
    CString name;     // well, group or network node; empty for others
    int number = 0;   // region, cell (1-based natural index), segment, aquifer
    CString lgr;      // local grid of an L vector; empty for others
    CString unit;     // as the file gives it ("SM3/DAY"); may be empty
};

// Where a case's values come from (the file reader). Load fills one array
// per asked vector, each with GetStepCount() values.
class ktSummarySource {
public:
    virtual ~ktSummarySource() = default;
    virtual bool Load(const std::vector<int>& vectors, std::vector<std::vector<float>>& values, CString& error) = 0;
};

class ktSummary {
public:
    // `days`: each step's time in days after the start (the run's start
    // date plus `startHours`); vectors in the file's order, keys unique.
    ktSummary(const CString& caseName, const ktTime& startDate, double startHours,
              std::vector<ktSummaryVector> vectors, std::vector<double> days, std::shared_ptr<ktSummarySource> source);
    ktSummary(const ktSummary&) = delete;
    ktSummary& operator=(const ktSummary&) = delete;

    CString GetCaseName() const { return m_strCaseName; }
    ktTime GetStartDate() const { return m_StartDate; }

    int GetVectorCount() const { return static_cast<int>(m_Vectors.size()); }
    const ktSummaryVector& GetVector(int index) const { return m_Vectors.at(static_cast<size_t>(index)); }
    // The index of the vector of that key (exact comparison); -1 when none.
    int FindVector(const CString& key) const;
    // The indices of the vectors whose keys match a pattern in which '*'
    // stands for any text and '?' for one character ("WOPR:*",
    // "W*PR:PROD*"), in the file's order.
    std::vector<int> MatchVectors(const CString& pattern) const;

    int GetStepCount() const { return static_cast<int>(m_Days.size()); }
    // Days after the start, ascending.
    const std::vector<double>& GetDays() const { return m_Days; }
    // A step's time as a day number (1970-01-01 at 00:00 is 0, fractions
    // are the time of day): the common time axis of several cases.
    double GetTime(int step) const { return m_dStartDayNumber + m_Days.at(static_cast<size_t>(step)); }
    // The calendar date the step falls on (0/0/0 for a time that is no
    // finite number).
    ktTime GetDate(int step) const;

    // The vector's values, one per step, read on the first call. Empty,
    // with the reason in `error`, when the source cannot give them.
    std::shared_ptr<const std::vector<float>> GetValues(int vector, CString& error) const;
    // Reads every vector that is not held yet in one pass over the files.
    bool LoadAll(CString& error) const;
    // Vectors whose values are held, and their bytes.
    int GetLoadedCount() const;
    size_t GetLoadedBytes() const;

private:
    bool LoadInto(const std::vector<int>& vectors, CString& error) const;

    CString m_strCaseName;
    ktTime m_StartDate;
    double m_dStartDayNumber = 0;
    std::vector<ktSummaryVector> m_Vectors;
    std::map<CString, int> m_Index;
    std::vector<double> m_Days;
    std::shared_ptr<ktSummarySource> m_pSource;
    mutable std::mutex m_Mutex;
    mutable std::vector<std::shared_ptr<const std::vector<float>>> m_Loaded;
};

// Statistics of one vector over a set of cases (the realisations of an
// ensemble) at every time any of them has: each case's values are
// interpolated linearly in time, and a case counts at a time within its
// own first and last step only. P10 is the value that 10% of the cases
// exceed (P10 >= P50 >= P90), percentiles interpolated between the sorted
// values as numpy's default does.
struct ktSummaryStatistics {
    std::vector<double> times;  // day numbers, as ktSummary::GetTime
    std::vector<double> mean, p10, p50, p90;
    std::vector<int> count;     // cases that have a value at each time
};

// False, with the reason, when no case has the vector or one's values
// cannot be read; cases without the vector are left out.
bool ComputeSummaryStatistics(const std::vector<AUptr<ktSummary>>& cases, const CString& key,
                              ktSummaryStatistics& out, CString& error);

// True when `text` matches `pattern` ('*' any text, '?' one character).
bool ktSummaryKeyMatches(const char* pattern, const char* text);
