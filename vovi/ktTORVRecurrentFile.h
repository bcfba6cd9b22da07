// Reader of a TORV recurrent file: dated time steps, each with its parameter
// record, its dynamic property blocks and its well table.
#pragma once

#include <vector>

#include "TORVFormat.h"

class ktTORVRecurrentFile : public ITORVFile {
public:
    explicit ktTORVRecurrentFile(const CString& pathName);

    bool Read() override;

    // Active cells the data refer to.
    int GetCells() const { return m_nCells; }
    // NX, NY, NZ of the grid the file was written for.
    const int* GetDimsValues() const { return m_nDims; }
    int GetTotalTimeSteps() const { return static_cast<int>(m_steps.size()); }

    // Step i, from 0 in file order; every accessor raises
    // CInvalidArgException for an i (or j) outside its range.
    int GetTimeStep(int i) const { return Step(i).timeStep; }
    TORVDate GetTime(int i) const { return Step(i).date; }
    int GetPropertyCount(int i) const { return static_cast<int>(Step(i).properties.size()); }
    AUptr<TORVPropBlock> GetProperty(int i, int j) const {
        const TimeStep& step = Step(i);
        if (j < 0 || j >= static_cast<int>(step.properties.size())) throw CInvalidArgException();
        return step.properties[static_cast<size_t>(j)];
    }
    TORVWELL& GetWell(int i) { return Step(i).well; }
    const TORVWELL& GetWell(int i) const { return Step(i).well; }
    const TORVRECNUM& GetRecord(int i) const { return Step(i).record; }

    AUptrArray<char> GetIntePar(int i) const { return Record(i, TORVRECNUM::nIntePar).data; }
    int GetInteParSize(int i) const { return Record(i, TORVRECNUM::nIntePar).header.GetDataCount(); }
    // "CHAR" texts of 8 bytes: the names of the well dynamic values, of the
    // perforation dynamic values, then their units in the same order.
    AUptrArray<char> GetCharPar(int i) const { return Record(i, TORVRECNUM::nCharPar).data; }
    int GetCharParSize(int i) const { return Record(i, TORVRECNUM::nCharPar).header.GetDataCount(); }
    // Days elapsed since the start of the run.
    float GetElapsedDays(int i) const { return Record(i, TORVRECNUM::nRealPar).Floats()[0]; }

    static const int nFormatVersion = 1;

private:
    struct TimeStep {
        TORVRECNUM record;
        int timeStep = 0;
        TORVDate date;
        std::vector<AUptr<TORVPropBlock>> properties;
        TORVWELL well;
    };
    const TimeStep& Step(int i) const {
        if (i < 0 || i >= GetTotalTimeSteps()) throw CInvalidArgException();
        return m_steps[static_cast<size_t>(i)];
    }
    TimeStep& Step(int i) {
        if (i < 0 || i >= GetTotalTimeSteps()) throw CInvalidArgException();
        return m_steps[static_cast<size_t>(i)];
    }
    const TORVBlock& Record(int i, int block) const { return Step(i).record.blocks[static_cast<size_t>(block)]; }
    void Clear();

    int m_nCells = 0;
    int m_nDims[3] = {0, 0, 0};
    std::vector<TimeStep> m_steps;
};
