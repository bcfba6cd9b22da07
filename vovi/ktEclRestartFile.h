// Reader of the restart results of a case in the binary record format: a
// unified restart file (CASE.UNRST) or a series of one file per report step
// (CASE.X0001, ...). Each report step gives its date, its solution arrays
// (one value per active cell) and its wells, delivered in the shapes of the
// recurrent TORV reader, so that one import serves both.
#pragma once

#include <vector>

#include "EclRecordFile.h"
#include "TORVFormat.h"

// The solution arrays of one local grid in one report step.
struct EclLocalStep {
    CString name;
    int cells = 0;  // its active cells
    std::vector<AUptr<TORVPropBlock>> properties;
};

class ktEclRestartFile {
public:
    explicit ktEclRestartFile(const CString& pathName);

    bool Read();
    CString GetErrorMessage() const { return m_strError; }

    int GetCells() const { return m_nCells; }
    const int* GetDimsValues() const { return m_nDims; }
    int GetTotalTimeSteps() const { return static_cast<int>(m_steps.size()); }
    // Step i, from 0 in report-step order; i outside raises CInvalidArgException.
    int GetTimeStep(int i) const { return Step(i).timeStep; }
    TORVDate GetTime(int i) const { return Step(i).date; }
    int GetPropertyCount(int i) const { return static_cast<int>(Step(i).properties.size()); }
    AUptr<TORVPropBlock> GetProperty(int i, int j) const {
        const TimeStep& step = Step(i);
        if (j < 0 || j >= static_cast<int>(step.properties.size())) throw CInvalidArgException();
        return step.properties[static_cast<size_t>(j)];
    }
    // The local grids of step i, in file order, with their solution arrays.
    const std::vector<EclLocalStep>& GetLocalGrids(int i) const { return Step(i).localGrids; }
    // The wells in the packed tables of the model store (docs/file-formats.md).
    const TORVWELL& GetWell(int i) const { return Step(i).well; }
    AUptrArray<char> GetIntePar(int i) const { return Step(i).intePar.data; }
    int GetInteParSize(int i) const { return Step(i).intePar.header.count; }
    AUptrArray<char> GetCharPar(int i) const { return Step(i).charPar.data; }
    int GetCharParSize(int i) const { return Step(i).charPar.header.count; }
    // The files read, in order.
    const std::vector<CString>& GetFiles() const { return m_files; }
    // What was left out, and why (a file that ends inside a step, steps
    // missing from a series, arrays of the wrong length, SOIL that could not
    // be derived); what was read is whole.
    const std::vector<CString>& GetWarnings() const { return m_warnings; }

    // Well types and statuses of the file mapped to those of the model store.
    static int StoreWellType(int fileType);
    static int StoreWellStatus(int fileStatus);
    static int StoreConnectionStatus(int fileStatus);

private:
    struct TimeStep {
        int timeStep = 0;
        TORVDate date;
        std::vector<AUptr<TORVPropBlock>> properties;
        TORVBlock intePar, charPar;
        TORVWELL well;
        std::vector<EclLocalStep> localGrids;
    };
    const TimeStep& Step(int i) const {
        if (i < 0 || i >= GetTotalTimeSteps()) throw CInvalidArgException();
        return m_steps[static_cast<size_t>(i)];
    }
    bool ReadSeries(const std::vector<std::pair<int, CString>>& series);
    bool ReadFile(const CString& path, int seriesStep);
    void AddSoil(std::vector<AUptr<TORVPropBlock>>& properties, int phases, int cells, int unitSystem, int timeStep,
                 bool note);
    void NoteWrongLength(const CString& path, int timeStep, const EclArray& array, int cells);
    // The warnings that gather the steps of one cause, in the order the
    // causes were met.
    void AddGatheredWarnings();

    struct WrongLength {
        CString path, keyword;
        int count = 0, cells = 0;
        std::vector<int> steps;
    };
    std::vector<WrongLength> m_wrongLengths;
    std::vector<std::pair<CString, std::vector<int>>> m_soilMissing;
    CString m_strCutReason;
    std::vector<CString> m_warnings;
    EclReading m_reading;

    CString m_strPathName;
    CString m_strError;
    int m_nCells = -1;
    int m_nDims[3] = {0, 0, 0};
    std::vector<TimeStep> m_steps;
    std::vector<CString> m_files;
};

// The files of a non-unified restart series beside `pathName` (CASE.X0003 or
// CASE.x0003): those of the same base name whose number is not below its
// own, in ascending order, with their numbers. Empty when the path is not
// one of such a series.
std::vector<std::pair<int, CString>> EclRestartSeries(const CString& pathName);
