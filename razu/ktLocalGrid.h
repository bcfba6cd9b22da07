// What a simulator case holds beside its main grid: local grids, each a
// corner-point grid of its own that refines cells of the main grid (its
// host cells) with its own non-neighbour connections, and the
// non-neighbour connections of the main grid.
#pragma once

#include <vector>

#include "AUptr.h"
#include "afxstr.h"
#include "ktGrid.h"
#include "ktProperty.h"

// Non-neighbour connections: connection c joins the cells of 0-based
// natural indices GetCell1()[c] and GetCell2()[c] (of the main grid, or of
// the grids its holder names).
class ktNonNeighbourConnections {
public:
    ktNonNeighbourConnections() = default;
    // `transmissibility` is empty or holds one value per connection.
    ktNonNeighbourConnections(std::vector<int> cell1, std::vector<int> cell2, std::vector<float> transmissibility)
        : m_Cell1(std::move(cell1)), m_Cell2(std::move(cell2)), m_Transmissibility(std::move(transmissibility)) {}

    int GetCount() const { return static_cast<int>(m_Cell1.size()); }
    const std::vector<int>& GetCell1() const { return m_Cell1; }
    const std::vector<int>& GetCell2() const { return m_Cell2; }
    bool HasTransmissibility() const { return !m_Transmissibility.empty(); }
    // Empty when the case gave none (no init file, or no TRANNNC in it).
    const std::vector<float>& GetTransmissibility() const { return m_Transmissibility; }

private:
    std::vector<int> m_Cell1, m_Cell2;
    std::vector<float> m_Transmissibility;
};

class ktLocalGrid {
public:
    // `hostCells` holds, for each cell of `grid` in natural order, the
    // 0-based natural index of the main-grid cell it lies in.
    ktLocalGrid(const CString& name, AUptr<ktGrid> grid, std::vector<int> hostCells,
                AUptr<ktPropertyCollection> staticProperties)
        : m_strName(name),
          m_pGrid(std::move(grid)),
          m_HostCells(std::move(hostCells)),
          m_pStaticProperties(std::move(staticProperties)) {}

    CString GetName() const { return m_strName; }
    // Its own grid: dimensions, geometry and active cells in local (i, j, k).
    AUptr<ktGrid> GetGrid() const { return m_pGrid; }
    // By the local natural index (i + j·NX + k·NX·NY of the local grid).
    const std::vector<int>& GetHostCells() const { return m_HostCells; }
    // The main-grid cells it refines, each once, ascending.
    std::vector<int> GetRefinedHostCells() const;
    // Its static properties (time step -1), one value per active cell of
    // the local grid in its GBDESC order; never empty, may hold none.
    AUptr<ktPropertyCollection> GetStaticProperties() const { return m_pStaticProperties; }
    // Its recurrent properties, one collection per report step (one value
    // per active local cell); a collection of a step already held replaces
    // it.
    void AddRecurrentProperties(AUptr<ktPropertyCollection> collection);
    // Empty when the step has none.
    AUptr<ktPropertyCollection> GetRecurrentProperties(int timeStep) const;
    // The steps that have collections, ascending.
    std::vector<int> GetRecurrentTimeSteps() const;

    // Its non-neighbour connections: between two of its own cells (local
    // natural indices), and between one of its cells (cell 1, local) and a
    // cell of the main grid (cell 2, main-grid natural index).
    void SetConnections(ktNonNeighbourConnections own, ktNonNeighbourConnections toHost) {
        m_OwnConnections = std::move(own);
        m_HostConnections = std::move(toHost);
    }
    const ktNonNeighbourConnections& GetOwnConnections() const { return m_OwnConnections; }
    const ktNonNeighbourConnections& GetHostConnections() const { return m_HostConnections; }
    // Connections to the cells of another local grid (cell 1 here, cell 2
    // in the grid named), in the order the file gives them.
    struct LocalGridConnections {
        CString otherGrid;
        ktNonNeighbourConnections connections;
    };
    void AddLocalGridConnections(const CString& otherGrid, ktNonNeighbourConnections connections) {
        m_LocalGridConnections.push_back({otherGrid, std::move(connections)});
    }
    const std::vector<LocalGridConnections>& GetLocalGridConnections() const { return m_LocalGridConnections; }

private:
    std::vector<AUptr<ktPropertyCollection>> m_Recurrent;  // by ascending time step
    CString m_strName;
    AUptr<ktGrid> m_pGrid;
    std::vector<int> m_HostCells;
    AUptr<ktPropertyCollection> m_pStaticProperties;
    ktNonNeighbourConnections m_OwnConnections, m_HostConnections;
    std::vector<LocalGridConnections> m_LocalGridConnections;
};
