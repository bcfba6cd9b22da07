// Readers of corner-point grids with their static properties: a case in the
// binary record format (CASE.EGRID with its CASE.INIT) and a GRDECL text
// grid. Both deliver the grid as the files hold it (pillars, corner depths,
// the active cells as a GBDESC list) and the static properties one value per
// active cell.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "EclRecordFile.h"
#include "TORVFormat.h"

// A local grid of a case: a corner-point grid of its own that refines
// cells of the main grid (its host cells).
struct EclLocalGrid {
    CString name;
    int dims[3] = {0, 0, 0};
    // As in EclGridCase: pillars, corner depths, ACTNUM (empty: every cell
    // active), the active cells counted.
    AUptrArray<float> coord;
    long long coordCount = 0;
    AUptrArray<float> zcorn;
    long long zcornCount = 0;
    AUptrArray<int> actnum;
    int cells = 0;
    // HOSTNUM: for each cell of the local grid (natural order), the 1-based
    // natural index of the main-grid cell it refines.
    AUptrArray<int> hostnum;
    // Its static properties from the init file, one value per active cell
    // of the local grid.
    std::vector<AUptr<TORVPropBlock>> properties;
    // Its non-neighbour connections (the NNCHEAD section of its grid
    // number): between two of its own cells (NNC1, NNC2: 1-based local
    // natural indices), and between one of its cells and a cell of the main
    // grid (NNCL: local, NNCG: main-grid natural index, 1-based). Their
    // transmissibilities from its block of the init file (TRANNNC, TRANGL;
    // empty without).
    std::vector<int> nnc1, nnc2;
    std::vector<float> nncTransmissibility;
    std::vector<int> nncLocal, nncGlobal;
    std::vector<float> hostTransmissibility;
};

// Connections between the cells of two local grids (an NNCHEADA section:
// NNA1 in the first grid, NNA2 in the second, 1-based local natural
// indices); the grids by their index in EclGridCase::localGrids.
struct EclLocalGridConnections {
    int grid1 = 0, grid2 = 0;
    std::vector<int> cells1, cells2;
};

struct EclGridCase {
    // NX, NY, NZ.
    AUptrArray<int> dims;
    // 6 floats per pillar, (NX+1)(NY+1) pillars, i fastest: x, y, z of the
    // top point, then of the bottom point.
    AUptrArray<float> coord;
    long long coordCount = 0;
    // 8 corner depths per cell, 2NX fastest, then 2NY, then 2NZ.
    AUptrArray<float> zcorn;
    long long zcornCount = 0;
    // ACTNUM: one integer per cell of the grid, non-zero for an active cell;
    // an empty handle when the file has none (every cell active). The active
    // cells follow the natural order (ktGrid::CreateCornerPoint makes their
    // GBDESC list).
    AUptrArray<int> actnum;
    int cells = 0;
    int GetCells() const { return cells; }

    // One block per static property (time step -1), in file order.
    std::vector<AUptr<TORVPropBlock>> properties;

    // From the init file; 0 and an invalid date when there is none.
    int unitSystem = 0;
    TORVDate startDate;
    // The six numbers of MAPAXES (empty when absent) and the texts of
    // GRIDUNIT, joined by a blank.
    std::vector<float> mapAxes;
    CString gridUnit;
    // The local grids, in file order.
    std::vector<EclLocalGrid> localGrids;
    // The non-neighbour connections of the main grid: the 1-based natural
    // indices of the two cells of each (NNC1, NNC2 of the grid file) and,
    // when the init file has them, their transmissibilities (TRANNNC; empty
    // otherwise).
    std::vector<int> nnc1, nnc2;
    std::vector<float> nncTransmissibility;
    // Connections between local grids, in file order.
    std::vector<EclLocalGridConnections> localGridConnections;
    // Information for the user (a missing init file).
    std::vector<CString> notes;
    // What was read but not imported, and why (an array of the wrong
    // length); the rest of the case is imported.
    std::vector<CString> warnings;
    // The files read.
    std::vector<CString> files;
};

// The number of active cells of ACTNUM (`actnum` null: every cell), or -1
// when there are more than ktGrid can hold (9 GBDESC integers per cell
// beyond int).
int EclCountActive(const int* actnum, long long total);

// The sibling of a file with another extension: the same folder and base
// name, the extension in upper or lower case, the base name as given, in
// upper case or in lower case. Empty when none is a file.
CString EclFindSibling(const CString& pathName, const CString& extension);

class ktEclGridFile {
public:
    // `pathName` names the grid file (.EGRID) or the init file (.INIT) of a
    // case; the other is found by its base name.
    explicit ktEclGridFile(const CString& pathName);

    // With `readProperties` false the property arrays of the init file are
    // passed over without being read.
    bool Read(bool readProperties = true);

    // Sees the main grid's corner depths as they are read (so that what is
    // taken from them needs no second pass): `begin` is told the grid's
    // dimensions and ACTNUM (null: every cell active; it stays until the
    // depths are read) and returns what is handed the depths, a piece at a
    // time, from several threads at once as EclRecordFile::ReadFloats says
    // (each thread's pieces in storage order). Set before Read; not called for a grid whose
    // head or ACTNUM does not fit its ZCORN (Read fails then).
    using DepthsSeen = std::function<void(const float* depths, long long first, long long count)>;
    using WatchDepths = std::function<DepthsSeen(const int dims[3], const int* actnum)>;
    void WatchCornerDepths(WatchDepths begin) { m_watchDepths = std::move(begin); }
    const EclGridCase& GetCase() const { return m_case; }
    EclGridCase& GetCase() { return m_case; }
    CString GetErrorMessage() const { return m_strError; }

private:
    // The connections of local grids as the grid file's sections give them.
    struct LocalConnections {
        EclArray head;             // its NNCHEAD
        EclArray arrays[4];        // NNC1, NNC2, NNCL, NNCG
        std::vector<int> cells[4];
    };
    struct AmalgamationSection {
        EclArray head;  // its NNCHEADA
        int grid1, grid2;
        EclArray first, second;  // NNA1, NNA2
        std::vector<int> cells1, cells2;
    };
    bool ReadGrid(const CString& path);
    // Checks the sections against the local grids read and moves them in;
    // false after failing `file` with the reason.
    bool TakeLocalConnections(EclRecordFile& file, std::map<int, LocalConnections>& sections,
                              std::vector<AmalgamationSection>& amalgamations, long long mainTotal);
    bool ReadInit(const CString& path, bool readProperties);

    CString m_strPathName;
    EclGridCase m_case;
    CString m_strError;
    EclReading m_reading;
    WatchDepths m_watchDepths;
};

// Reader of a GRDECL text grid: SPECGRID or DIMENS, COORD, ZCORN, ACTNUM,
// MAPAXES and any keyword with one value per cell as a static property;
// "n*value" repeats, "--" comments, "/" ends a keyword's values, INCLUDE
// reads another file relative to the including one.
class ktGrdeclFile {
public:
    explicit ktGrdeclFile(const CString& pathName);
    bool Read(bool readProperties = true);
    const EclGridCase& GetCase() const { return m_case; }
    EclGridCase& GetCase() { return m_case; }
    CString GetErrorMessage() const { return m_strError; }

    // Includes deeper than this are refused (a cycle is refused at once).
    static const int nMaxIncludeDepth = 32;

private:
    // Read's body; `current` names what is being read, for the message
    // when memory runs out.
    bool ReadCase(bool readProperties, std::string& current);

    CString m_strPathName;
    EclGridCase m_case;
    CString m_strError;
};
