// The wells and perforations of one recurrent time step, held as the
// recurrent file stores them: the time step's integer and character
// parameters and the packed tables of its well record, all shared with the
// reader, never copied.
//
// Layout of the arrays, each handed over with its number of elements:
// - IntePar: 4-byte integers; entries 11 (active cells), 12 to 15 (record
//   widths of WellDesc, PerfDesc, WellDyn, PerfDyn), 16 (wells), 17 (slots
//   per well, M), 18 (perforations), 64, 65, 66 (day, month, year).
// - CharPar: fixed-width texts of nTextLength bytes (the format's 8-byte
//   strings), blank- or NUL-padded: first the names of the WellDynDim0 well
//   dynamic values, then the names of the PerfDynDim0 perforation dynamic
//   values, then optionally their units in the same order.
// - WellAux: texts of nTextLength bytes; each well owns an equal share of
//   them (count / wells, at least one), joined into its name.
// - WellDesc, PerfDesc: 4-byte integers; WellDyn, PerfDyn: 4-byte floats;
//   well w's record starts at w * width, perforation slot s of well w at
//   (w * M + s) * width.
// Texts are trimmed of blanks and NULs at both ends.
#pragma once

#include "AUptr.h"
#include "DebugAssert.h"
#include "afxstr.h"
#include "ktTime.h"

class ktWellCollection {
public:
    static constexpr int nTextLength = 8;

    ktWellCollection(int timeStep, AUptrArray<char> intePar, int inteParSize, AUptrArray<char> charPar,
                     int charParSize, AUptrArray<char> wellAux, int wellAuxSize, AUptrArray<char> wellDesc,
                     int wellDescSize, AUptrArray<char> wellDyn, int wellDynSize, AUptrArray<char> perfDesc,
                     int perfDescSize, AUptrArray<char> perfDyn, int perfDynSize);

    // False when the arrays do not hold what IntePar says: a negative size, a
    // missing or misaligned array, fewer than 67 parameters, a negative count
    // or width, a well record narrower than 11 or a perforation record
    // narrower than 6 integers, a table shorter than wells (or wells * M
    // slots) times its width, or a well with more perforations than M.
    // Accessors never read outside an array (a position outside reads 0),
    // but on an invalid collection their values mean nothing.
    bool IsValid() const { return m_bValid; }

    int GetTimeStep() const { return m_nTimeStep; }
    ktTime GetTime() const { return ktTime(InteParAt(66), InteParAt(65), InteParAt(64)); }
    int GetNCells() const { return InteParAt(11); }
    int GetTotalWells() const { return InteParAt(16); }

    int GetCellNaturalIIndex(int w) const { return WellDescAt(w, 0) - 1; }
    int GetCellNaturalJIndex(int w) const { return WellDescAt(w, 1) - 1; }
    int GetCellNaturalKIndex(int w) const { return WellDescAt(w, 2) - 1; }
    int GetTotalPerfs(int w) const { return WellDescAt(w, 4); }
    int GetWellType(int w) const { return WellDescAt(w, 6); }
    CString GetWellTypeDescription(int w) const { return GetWellTypeDescriptionOf(GetWellType(w)); }
    static CString GetWellTypeDescriptionOf(int type) {
        switch (type) {
            case 1: return "产油井";
            case 2: return "注气井";
            case 3: return "注水井";
            case 4: return "注聚合物";
            default: return "其它井";
        }
    }
    bool IsProducingWell(int w) const { return GetWellType(w) == 1; }
    int GetWellStatus(int w) const { return WellDescAt(w, 10); }
    float GetWellDynValue(int w, int j) const {
        long long index = static_cast<long long>(w) * GetWellDynDim0() + j;
        ASSERT((index>=0) && (index<m_nWellDynSize));
        return m_pWellDyn.as<float>()[index];
    }

    int GetPerfLocalIndex(int w, int s) const { return PerfDescAt(w, s, 0); }
    int GetCellNaturalIIndex(int w, int s) const { return PerfDescAt(w, s, 1) - 1; }
    int GetCellNaturalJIndex(int w, int s) const { return PerfDescAt(w, s, 2) - 1; }
    int GetCellNaturalKIndex(int w, int s) const { return PerfDescAt(w, s, 3) - 1; }
    int GetPerfStatus(int w, int s) const { return PerfDescAt(w, s, 5); }
    float GetPerfDynValue(int w, int s, int j) const {
        long long index = PerfRecord(w, s) * GetPerfDynDim0() + j;
        ASSERT((index>=0) && (index<m_nPerfDynSize));
        return m_pPerfDyn.as<float>()[index];
    }

    // First match from index 0 upwards, exact comparison; -1 when none.
    int FindWell(const CString& name) const {
        for (int w = 0; w < GetTotalWells(); ++w)
            if (GetWellName(w) == name) return w;
        return -1;
    }
    int FindWellDyn(const CString& name) const {
        for (int j = 0; j < GetTotalWellDynValues(); ++j)
            if (GetWellDynName(j) == name) return j;
        return -1;
    }
    int FindPerfDyn(const CString& name) const {
        for (int j = 0; j < GetTotalPerfDynValues(); ++j)
            if (GetPerfDynName(j) == name) return j;
        return -1;
    }
    static bool IsPercentUnit(const CString& unit) { return unit == "FRAC"; }

    // Names from WellAux and CharPar (see the layout above); empty texts for
    // what the arrays do not hold.
    CString GetWellName(int w) const;
    int GetTotalWellDynValues() const;
    CString GetWellDynName(int j) const;
    CString GetWellDynUnit(int j) const;
    int GetTotalPerfDynValues() const;
    CString GetPerfDynName(int j) const;
    CString GetPerfDynUnit(int j) const;

private:
    int GetWellDescDim0() const { return InteParAt(12); }
    int GetPerfDescDim0() const { return InteParAt(13); }
    int GetWellDynDim0() const { return InteParAt(14); }
    int GetPerfDynDim0() const { return InteParAt(15); }
    int GetMaxPerfsofOneWell() const { return InteParAt(17); }
    int GetTotalPerfs() const { return InteParAt(18); }

    static int IntAt(const AUptrArray<char>& array, int size, long long index) {
        return index >= 0 && index < size ? array.as<int>()[index] : 0;
    }
    int InteParAt(int index) const { return IntAt(m_pIntePar, m_nInteParSize, index); }
    int WellDescAt(int w, int entry) const {
        return IntAt(m_pWellDesc, m_nWellDescSize, static_cast<long long>(w) * GetWellDescDim0() + entry);
    }
    long long PerfRecord(int w, int s) const { return static_cast<long long>(w) * GetMaxPerfsofOneWell() + s; }
    int PerfDescAt(int w, int s, int entry) const {
        return IntAt(m_pPerfDesc, m_nPerfDescSize, PerfRecord(w, s) * GetPerfDescDim0() + entry);
    }
    CString TextAt(const AUptrArray<char>& array, int size, long long first, long long count) const;
    void Validate();

    AUptrArray<char> m_pIntePar;
    int m_nInteParSize;
    AUptrArray<char> m_pCharPar;
    int m_nCharParSize;
    AUptrArray<char> m_pWellAux;
    int m_nWellAuxSize;
    AUptrArray<char> m_pWellDesc;
    int m_nWellDescSize;
    AUptrArray<char> m_pWellDyn;
    int m_nWellDynSize;
    AUptrArray<char> m_pPerfDesc;
    int m_nPerfDescSize;
    AUptrArray<char> m_pPerfDyn;
    int m_nPerfDynSize;
    int m_nTimeStep;
    bool m_bValid = true;
};
