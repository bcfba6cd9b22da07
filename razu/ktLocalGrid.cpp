/*
 * Keeps property collections in ascending time step, one per step, an order that
 * AddRecurrentProperties needs for its binary search and GetRecurrentTimeSteps passes on.
 */
#include "ktLocalGrid.h"

#include <algorithm>

std::vector<int> ktLocalGrid::GetRefinedHostCells() const {
    std::vector<int> hosts = m_HostCells;
    // Sorting the copy brings duplicates together, as std::unique drops only adjacent ones: 7, 3,
    // 7 gives 3, 7.
    std::sort(hosts.begin(), hosts.end());
    hosts.erase(std::unique(hosts.begin(), hosts.end()), hosts.end());
    return hosts;
}

void ktLocalGrid::AddRecurrentProperties(AUptr<ktPropertyCollection> collection) {
    const int step = collection->GetTimeStep();
    // With steps 0, 10, 20 held, a new 10 replaces the old one and a new 15 goes in before 20.
    auto at = std::lower_bound(m_Recurrent.begin(), m_Recurrent.end(), step,
                               [](const AUptr<ktPropertyCollection>& c, int s) { return c->GetTimeStep() < s; });
    if (at != m_Recurrent.end() && (*at)->GetTimeStep() == step)
        *at = std::move(collection);
    else
        m_Recurrent.insert(at, std::move(collection));
}

AUptr<ktPropertyCollection> ktLocalGrid::GetRecurrentProperties(int timeStep) const {
    for (const AUptr<ktPropertyCollection>& c : m_Recurrent)
        if (c->GetTimeStep() == timeStep) return c;
    return AUptr<ktPropertyCollection>();
}

std::vector<int> ktLocalGrid::GetRecurrentTimeSteps() const {
    std::vector<int> steps;
    for (const AUptr<ktPropertyCollection>& c : m_Recurrent) steps.push_back(c->GetTimeStep());
    return steps;
}
