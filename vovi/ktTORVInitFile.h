// Reader of a TORV init file: title, grid dimensions, corner-node
// coordinates, the active-cell list (GBDESC) and the static property blocks.
#pragma once

#include <vector>

#include "TORVFormat.h"

class ktTORVInitFile : public ITORVFile {
public:
    explicit ktTORVInitFile(const CString& pathName);

    bool Read() override { return Read(true); }
    // With `readProperties` false the property blocks are checked as far as
    // their headers go and passed over by seeking: nothing of them is read
    // or kept (GetNProperties() is then 0).
    bool Read(bool readProperties);

    CString GetTitle() const { return m_strTitle; }
    // NX, NY, NZ (3 values).
    AUptrArray<int> GetDims() const { return m_pDims; }
    // 3·(NX+1)·(NY+1)·(NZ+1) floats: x, y, z of each corner node, node
    // (i, j, k) at i + j·(NX+1) + k·(NX+1)·(NY+1).
    int GetCoordsSize() const { return m_nCoordsSize; }
    AUptrArray<char> GetCoords() const { return m_pCoords; }
    // 9 integers per active cell, entry 8 the 1-based natural index.
    int GetGBDESCSize() const { return m_nGBDESCSize; }
    AUptrArray<char> GetGBDESC() const { return m_pGBDESC; }
    int GetCells() const { return m_nGBDESCSize / 9; }

    int GetNProperties() const { return static_cast<int>(m_properties.size()); }
    // The block at `index`, in file order; CInvalidArgException outside
    // 0 .. GetNProperties() - 1.
    AUptr<TORVPropBlock> GetPropertyAt(int index) const {
        if (index < 0 || index >= GetNProperties()) throw CInvalidArgException();
        return m_properties[static_cast<size_t>(index)];
    }

    static const int nFormatVersion = 1;

private:
    void Clear();

    CString m_strTitle;
    AUptrArray<int> m_pDims;
    int m_nCoordsSize = 0;
    AUptrArray<char> m_pCoords;
    int m_nGBDESCSize = 0;
    AUptrArray<char> m_pGBDESC;
    std::vector<AUptr<TORVPropBlock>> m_properties;
};
