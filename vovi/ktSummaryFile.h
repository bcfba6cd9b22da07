// Reader of a run's summary vectors in the binary record format: the
// header file (CASE.SMSPEC: KEYWORDS, WGNAMES or NAMES, NUMS, UNITS,
// STARTDAT, DIMENS, RESTART, and the LGRS/NUMLX/NUMLY/NUMLZ of local-grid
// vectors) with its values, either the unified CASE.UNSMRY or the series
// CASE.S0001, CASE.S0002, ... (one PARAMS array per ministep). Open reads
// the header and the position of every ministep; a vector's values are read
// only when asked for, so a case of many vectors opens at once. The
// formatted form (CASE.FSMSPEC with CASE.FUNSMRY or CASE.A0001, ...) is read
// the same way. A restart
// run continues the run its RESTART names. A file that ends inside a
// ministep (a run still writing) gives its whole ministeps, with a warning;
// any other damage is refused with the file, the offset and the reason.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "afxstr.h"

struct EclSummaryVector {
    CString key;      // "WOPR:PROD", "FPR", "RPR:1", "BPR:10,10,3", ...
    CString keyword;  // "WOPR"
    CString name;     // well, group or node; empty for the others
    int number = 0;   // NUMS: region, 1-based cell index, segment, aquifer
    CString lgr;      // local grid of an L vector
    CString unit;
    int param = 0;    // position in each PARAMS array
};

class ktSummaryFile {
public:
    ktSummaryFile();
    ~ktSummaryFile();
    ktSummaryFile(const ktSummaryFile&) = delete;
    ktSummaryFile& operator=(const ktSummaryFile&) = delete;

    // `path`: the header file (CASE.SMSPEC) or the case's base
    // path without extension.
    bool Open(const CString& path);

    // The vectors that have a key, in the file's order, keys unique (the
    // first of a repeated key is kept).
    const std::vector<EclSummaryVector>& GetVectors() const { return m_Vectors; }
    // STARTDAT: day, month, year, and the time of day in hours.
    int GetStartYear() const { return m_nStartYear; }
    int GetStartMonth() const { return m_nStartMonth; }
    int GetStartDay() const { return m_nStartDay; }
    double GetStartHours() const { return m_dStartHours; }
    // The time of each ministep in days after the start (the TIME vector),
    // the base run's first when this is a restart run.
    const std::vector<double>& GetDays() const { return m_Days; }
    int GetStepCount() const { return static_cast<int>(m_Days.size()); }
    // The case's name (the file name without extension).
    const CString& GetCaseName() const { return m_strCaseName; }

    // Frees GetVectors' names and units (a caller that keeps its own copy);
    // the values stay readable by index.
    void ReleaseVectors();

    // The values of those vectors (indices into GetVectors), one per step;
    // steps of a base run that lacks a vector are NaN. Reading one vector
    // touches one value per ministep; reading many (more than a few per
    // cent of the vectors) reads the PARAMS arrays whole, once, and a large
    // read fills the columns on as many threads as the process may use
    // processors (at most 8).
    bool ReadVectors(const std::vector<int>& vectors, std::vector<std::vector<float>>& values);

    // The last failure: file, offset and reason.
    const CString& GetErrorMessage() const { return m_strError; }
    // What was read despite a fault (a file that ends inside a ministep, a
    // restart's base run that cannot be read).
    const std::vector<CString>& GetWarnings() const { return m_Warnings; }

    // The header file (SMSPEC) of a case path: the path itself when it names
    // one, else the path with ".SMSPEC" (or ".FSMSPEC") when that exists;
    // empty when neither does.
    static CString FindSpecFile(const CString& path);

private:
    struct Step {
        int file = 0;            // into m_Files
        int64_t headerOffset = 0;  // of the PARAMS array
        int64_t dataOffset = 0;    // of its first data record
    };
    bool ReadSpec(const CString& path);
    bool IndexValues();
    bool IndexFile(int file, bool last);
    bool OpenBase(const CString& restartName, int depth);
    bool ReadOwn(const std::vector<int>& params, std::vector<std::vector<float>>& values, size_t offset);
    bool ReadScattered(const std::vector<int>& params, std::vector<std::vector<float>>& values, size_t offset);
    bool ReadFormatted(const std::vector<int>& params, std::vector<std::vector<float>>& values, size_t offset);
    bool ReadWhole(const std::vector<int>& params, std::vector<std::vector<float>>& values, size_t offset);
    bool Fail(const CString& file, int64_t offset, const CString& reason);

    CString m_strSpecPath;
    CString m_strCaseName;
    std::vector<EclSummaryVector> m_Vectors;
    std::vector<int> m_Params;  // each vector's position in PARAMS
    int m_nParams = 0;  // the length of every PARAMS array
    int m_nStartYear = 0, m_nStartMonth = 0, m_nStartDay = 0;
    double m_dStartHours = 0;
    bool m_bFormatted = false;
    std::vector<CString> m_Files;  // the values files
    std::vector<Step> m_Steps;     // this run's own ministeps
    std::vector<double> m_Days;    // the base run's steps, then m_Steps
    int m_nDepth = 0;              // of the restart chain
    // A restart's base run: its first m_nBaseSteps steps come before this
    // run's; m_BaseVector maps each vector to the base's (or -1).
    std::unique_ptr<ktSummaryFile> m_pBase;
    int m_nBaseSteps = 0;
    std::vector<int> m_BaseVector;
    CString m_strError;
    std::vector<CString> m_Warnings;
};
