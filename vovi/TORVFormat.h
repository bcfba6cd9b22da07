// Building blocks of the TORV binary files (init and recurrent files):
// block headers, blocks, property blocks, dates and the time-step records.
// The byte layout is described in docs/file-formats.md.
#pragma once

#include <cstdint>
#include <vector>

#include "AUptr.h"
#include "afxstr.h"

// A calendar date as the files store it. Converted to the model store's
// date by the import commands (ktTime(year, month, day)).
struct TORVDate {
    int year = 0;
    int month = 0;
    int day = 0;

    TORVDate() = default;
    TORVDate(int y, int m, int d) : year(y), month(m), day(d) {}

    int ToInt() const { return year * 10000 + month * 100 + day; }
    // A Gregorian calendar date of the years 1 to 9999.
    bool IsValid() const;
    // Days since 0001-01-01 (proleptic Gregorian); for valid dates only.
    long DayNumber() const;
    // The valid date `months` calendar months later, day clamped to the month.
    TORVDate AddMonths(int months) const;

    bool operator==(const TORVDate& other) const {
        return year == other.year && month == other.month && day == other.day;
    }
    bool operator!=(const TORVDate& other) const { return !(*this == other); }
};

// The 16-byte header in front of every block: an 8-character name, the
// element count and a 4-character data type text.
struct TORVBlockHeader {
    static const int nStringLength = 8;       // block names and "CHAR" elements
    static const int nStringCh16Length = 16;  // "CH16" elements: units, long names
    static const int nTypeLength = 4;
    static const int nHeaderBytes = nStringLength + 4 + nTypeLength;

    CString name;  // trailing blanks removed
    int count = 0;
    CString type;  // "INTE", "REAL", "CHAR" or "CH16"

    TORVBlockHeader() = default;
    TORVBlockHeader(const CString& n, int c, const CString& t) : name(n), count(c), type(t) {}

    int GetDataCount() const { return count; }
    // Bytes of one element of this header's type; 0 for an unknown type.
    int GetElementSize() const { return ElementSize(type); }
    static int ElementSize(const CString& type);
};

// A header with its data: count elements, stored as the file holds them
// (little-endian values, blank-padded texts).
struct TORVBlock {
    TORVBlockHeader header;
    AUptrArray<char> data;

    const int* Ints() const { return data.as<int>(); }
    const float* Floats() const { return data.as<float>(); }
    // Element i of a "CHAR" or "CH16" block, trailing blanks removed.
    CString GetText(int i) const;
};

// One property block of a TORV file. Copies share the data array.
struct TORVPropBlock {
    CString name;       // up to 16 characters
    CString unit;       // up to 16 characters
    int timeStep = -1;  // -1 for the static blocks of an init file
    CString type;       // "INTE" for 4-byte integers, "REAL" for 4-byte floats
    int count = 0;      // values, one per active cell in GBDESC order
    AUptrArray<char> data;

    bool IsIntType() const { return type == "INTE"; }
};

// The parameter record of one time step: its blocks in file order. Block 0 is
// the integer parameter array (IntePar), block 1 the character parameter
// array (CharPar), block 2 the real parameter array (RealPar).
struct TORVRECNUM {
    enum { nIntePar = 0, nCharPar = 1, nRealPar = 2, nBlocks = 3 };
    std::vector<TORVBlock> blocks;
};

// The well record of one time step: five blocks, each a header and its data.
// WellAux holds the well names, nNameTexts "CHAR" texts per well (16
// characters).
struct TORVWELL {
    enum { nWellAux = 0, nWellDesc = 1, nPerfDesc = 2, nWellDyn = 3, nPerfDyn = 4, nBlocks = 5 };
    enum { nNameTexts = 2 };
    TORVBlockHeader header[nBlocks];
    AUptrArray<char> data[nBlocks];
};

// Positions of the integer parameter array (IntePar) of a time step.
namespace TORVIntePar {
enum {
    TimeStep = 0,       // the simulator's time step number
    NX = 1,
    NY = 2,
    NZ = 3,
    Properties = 4,     // property blocks of the step
    Cells = 11,         // active cells
    WellDescWidth = 12, // integers per well descriptor record
    PerfDescWidth = 13, // integers per perforation descriptor record
    WellDynWidth = 14,  // values per well dynamic record
    PerfDynWidth = 15,  // values per perforation dynamic record
    Wells = 16,
    MaxPerfs = 17,      // perforation slots per well
    TotalPerfs = 18,
    Day = 64,
    Month = 65,
    Year = 66,
    MinSize = 67,
    WrittenSize = 80    // what the writer writes
};
const int MinWellDescWidth = 11;
const int MinPerfDescWidth = 6;
}  // namespace TORVIntePar

// The readers' common interface.
class ITORVFile {
public:
    virtual ~ITORVFile() = default;
    // True when the whole file was read and checked; false on any failure,
    // with the reason in GetErrorMessage(). Nothing of a failed read is kept.
    virtual bool Read() = 0;

    CString GetPathName() const { return m_strPathName; }
    CString GetErrorMessage() const { return m_strError; }

protected:
    explicit ITORVFile(const CString& pathName) : m_strPathName(pathName) {}
    CString m_strPathName;
    CString m_strError;
};
