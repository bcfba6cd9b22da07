// A cell selection result: one flag per active cell of a model, in GBDESC
// order, true for a selected cell. The four kinds a model-group object keeps
// are 0 all cells, 1 the region of interest, 2 the IJK selection and 3 the
// user's special region. The flags are handed out as shared storage (the
// property calculator masks property arrays with them), so the engine
// rewrites them in place and never reallocates them while the model shows.
#pragma once

#include <algorithm>

#include "AUptr.h"

class ktSCResult {
public:
    enum Kind { All = 0, ModelROI = 1, IJKSelection = 2, UserSpecialRegion = 3 };
    static const int nKinds = 4;

    ktSCResult() = default;
    // nCells flags, all set to `selected`.
    explicit ktSCResult(int nCells, bool selected = false)
        : m_pSelected(new bool[nCells > 0 ? nCells : 0]), m_nCells(nCells > 0 ? nCells : 0) {
        Fill(selected);
    }

    bool* GetData() const { return m_pSelected.get(); }
    // Unchecked, as every reader walks 0 .. GetNCells() - 1.
    bool& operator[](int index) { return m_pSelected[index]; }
    bool operator[](int index) const { return m_pSelected[index]; }
    bool IsSel(int index) const { return m_pSelected[index]; }
    int GetNCells() const { return m_nCells; }
    AUptrArray<bool> GetSelectedArray() const { return m_pSelected; }

    void Fill(bool selected) { std::fill(m_pSelected.get(), m_pSelected.get() + m_nCells, selected); }
    int CountSelected() const {
        return static_cast<int>(std::count(m_pSelected.get(), m_pSelected.get() + m_nCells, true));
    }

private:
    AUptrArray<bool> m_pSelected;
    int m_nCells = 0;
};
