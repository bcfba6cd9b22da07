// The grid of a model: dimensions, point coordinates, the active-cell list
// (GBDESC, 9 integers per active cell, entry 8 the 1-based natural index)
// and the index arithmetic between natural index, (i, j, k) and the position
// of a cell in the active-cell list. Nothing changes a grid once built.
//
// Two coordinate layouts: shared nodes, one point per grid corner, as the
// own block format holds them (Create); and corner-point, pillars plus eight
// corner depths per cell, as the industry's grid files hold them
// (CreateCornerPoint), where neighbours across a fault do not share corners.
// GetCellCorners reads either.
#pragma once

#include <memory>

#include "AUptr.h"
#include "DebugAssert.h"
#include "afxstr.h"

class ktCornerPointExtents;

class ktGrid {
public:
    // Keeps the arrays as given (shared, never copied): dims holds NX, NY, NZ;
    // coords holds coordsSize 4-byte floats, (NX+1)(NY+1)(NZ+1) corner nodes
    // as x, y, z; gbdesc holds gbdescSize 4-byte integers. Builds the
    // natural-to-GBDESC array (-1 for a natural index without a record) and
    // the extents. Input that does not describe a grid leaves IsValid() false
    // (see there); the constructor never reads or writes outside an array.
    ktGrid(const CString& name, AUptrArray<int> dims, AUptrArray<char> coords, int coordsSize,
           AUptrArray<char> gbdesc, int gbdescSize);

    // The grid of these arrays, or an empty handle when they do not describe
    // a grid (IsValid() false).
    static AUptr<ktGrid> Create(const CString& name, AUptrArray<int> dims, AUptrArray<char> coords,
                                int coordsSize, AUptrArray<char> gbdesc, int gbdescSize);

    // A corner-point grid, or an empty handle when the arrays do not
    // describe one. coord: (NX+1)(NY+1) pillars in I-fastest order, 6 floats
    // each (x, y, z of the top point, then of the bottom point), exactly
    // coordCount = 6 (NX+1)(NY+1) values. zcorn: the depth of every cell
    // corner, exactly zcornCount = 8 NX NY NZ values, 2NX fastest, then 2NY,
    // then 2NZ (corner (di, dj, dk) of cell (i, j, k) at
    // (2i+di) + 2NX ((2j+dj) + 2NY (2k+dk))). gbdesc as for Create. The
    // arrays are kept, never copied. The coordinate extents are those of the
    // corners of the active cells.
    static AUptr<ktGrid> CreateCornerPoint(const CString& name, AUptrArray<int> dims, AUptrArray<float> coord,
                                           long long coordCount, AUptrArray<float> zcorn, long long zcornCount,
                                           AUptrArray<char> gbdesc, int gbdescSize);

    // The same from the industry's ACTNUM: `actnum` holds NX NY NZ integers,
    // non-zero for an active cell (an empty handle: every cell active); the
    // active cells' records follow the natural order. Their GBDESC list is
    // the one the own block format would hold: entries 0..5 the 1-based
    // positions of the active neighbours at -I, +I, -J, +J, -K, +K (0 for
    // none), 6 the record's own position, 7 zero, 8 the natural index + 1.
    // The grid keeps only the natural indices of its cells (4 bytes a cell
    // instead of 36): GetConnectList computes an entry, and GetGBDESC makes
    // the whole list the first time it is asked for. When the grid is given
    // the only handle to `actnum`, that storage becomes the natural-to-GBDESC
    // table. `extents`: the coordinate extents gathered while the depths
    // were read (used when complete for these dimensions; otherwise the
    // depths are read once more for them).
    static AUptr<ktGrid> CreateCornerPoint(const CString& name, AUptrArray<int> dims, AUptrArray<float> coord,
                                           long long coordCount, AUptrArray<float> zcorn, long long zcornCount,
                                           AUptrArray<int> actnum, const ktCornerPointExtents* extents = nullptr);

    // False when the file's arrays are unusable: no dims, a dimension below 1
    // or NX*NY*NZ beyond int; a negative size or a missing or misaligned
    // array; fewer than 3*(NX+1)(NY+1)(NZ+1) coordinates; a GBDESC size that
    // is not a multiple of 9; a natural index outside 1..NX*NY*NZ or held by
    // two records.
    bool IsValid() const { return m_bValid; }

    bool IsCornerPoint() const { return m_bCornerPoint; }

    // The eight corners of the cell with this 0-based natural index (below
    // GetTotalCells(), unchecked), either layout; corner c = di + 2 dj + 4 dk
    // with di, dj, dk in {0, 1}, as x, y, z. On a corner-point grid a corner
    // lies on its pillar at its depth; a pillar whose ends have the same
    // depth gives its top point's x and y.
    void GetCellCorners(int natural, float out[8][3]) const;

    // The corner-point arrays (empty on the shared-node layout).
    AUptrArray<float> GetPillars() const { return m_pPillars; }
    long long GetPillarsCount() const { return m_nPillarsCount; }
    AUptrArray<float> GetZcorn() const { return m_pZcorn; }
    long long GetZcornCount() const { return m_nZcornCount; }

    CString GetName() const { return m_strName; }
    AUptrArray<int> GetDims() const { return m_pnDims; }
    int GetTotalCells() const { return m_nTotalCells; }
    int GetCells() const { return m_nGBDESCSize / 9; }
    // The shared nodes; on a corner-point grid the pillars (the count is
    // then 0 when it exceeds int). Read cells through GetCellCorners.
    int GetCoordsSize() const { return m_nCoordsSize; }
    float* GetCoords() const { return m_pCoords.get(); }
    AUptrArray<float> GetCoordsArray() const { return m_pCoords; }
    void GetCoordsMinMax(float out[2][3]) const {
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 3; ++b) out[a][b] = m_fCoordsMinMax[a][b];
    }
    // 0-based (i, j, k) extents of the active cells; all 0 without cells.
    void GetCellNaturalIndexMinMax(int out[2][3]) const {
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 3; ++b) out[a][b] = m_nNaturalMinMax[a][b];
    }
    int GetGBDESCSize() const { return m_nGBDESCSize; }
    // The list itself; on a grid made from ACTNUM made at the first call
    // (an empty handle when the memory cannot be had).
    AUptrArray<int> GetGBDESC() const { return m_pGBDESC ? m_pGBDESC : MakeGBDESC(); }

    // Unchecked: position < GetCells(), entry 0..8, natural index < GetTotalCells().
    int GetConnectList(int position, int entry) const {
        return m_pGBDESC ? m_pGBDESC[position * 9 + entry] - 1 : ComputeConnect(position, entry);
    }
    int GetCellNaturalIndex(int position) const { return m_pNaturalOf[position * m_nNaturalStride] - 1; }
    int GetCellNaturalIndex(int iindex, int jindex, int kindex) const {
        ASSERT((iindex>=0) && (iindex<m_pnDims[0]));
        ASSERT((jindex>=0) && (jindex<m_pnDims[1]));
        ASSERT((kindex>=0) && (kindex<m_pnDims[2]));
        return iindex + (jindex + kindex * m_pnDims[1]) * m_pnDims[0];
    }
    int GetCellNaturalIIndex(int n) const { return n % m_pnDims[0]; }
    int GetCellNaturalJIndex(int n) const { return (n / m_pnDims[0]) % m_pnDims[1]; }
    int GetCellNaturalKIndex(int n) const { return n / (m_pnDims[0] * m_pnDims[1]); }
    int CellNaturalIndex2GBDESCIndex(int n) const { return m_pNatural2GBDESC[n]; }
    AUptrArray<int> GetCellNaturalIndex2GBDESCIndexArray() const { return m_pNatural2GBDESC; }

private:
    ktGrid() = default;
    void CheckDims();
    void TakeGBDESC(AUptrArray<char> gbdesc, int gbdescSize);
    void ComputeCoordsMinMax();
    void ComputeCornerPointMinMax(const ktCornerPointExtents* gathered = nullptr);
    void BuildNatural2GBDESC();
    void ComputeNaturalMinMax();
    bool TakeCornerPoint(AUptrArray<int> dims, AUptrArray<float> coord, long long coordCount,
                         AUptrArray<float> zcorn, long long zcornCount);
    void TakeActnum(AUptrArray<int> actnum);
    int ComputeConnect(int position, int entry) const;
    AUptrArray<int> MakeGBDESC() const;

    CString m_strName;
    AUptrArray<int> m_pnDims;
    int m_nCoordsSize = 0;
    AUptrArray<float> m_pCoords;
    float m_fCoordsMinMax[2][3] = {{0, 0, 0}, {0, 0, 0}};
    int m_nGBDESCSize = 0;
    AUptrArray<int> m_pGBDESC;
    // Entry 8 of every record, 1-based: inside the GBDESC list (stride 9) or,
    // on a grid made from ACTNUM, in a list of its own (stride 1).
    const int* m_pNaturalOf = nullptr;
    int m_nNaturalStride = 9;
    AUptrArray<int> m_pActiveNaturals;
    // The GBDESC list of a grid made from ACTNUM, once asked for; shared by
    // the grid's copies.
    struct MadeGBDESC;
    std::shared_ptr<MadeGBDESC> m_pMadeGBDESC;
    AUptrArray<int> m_pNatural2GBDESC;
    int m_nNaturalMinMax[2][3] = {{0, 0, 0}, {0, 0, 0}};
    int m_nTotalCells = 0;
    bool m_bValid = true;
    bool m_bCornerPoint = false;
    AUptrArray<float> m_pPillars;
    long long m_nPillarsCount = 0;
    AUptrArray<float> m_pZcorn;
    long long m_nZcornCount = 0;
};
