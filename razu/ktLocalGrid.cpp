#include "ktLocalGrid.h"

#include <algorithm>

std::vector<int> ktLocalGrid::GetRefinedHostCells() const {
    std::vector<int> hosts = m_HostCells;
    std::sort(hosts.begin(), hosts.end());
    hosts.erase(std::unique(hosts.begin(), hosts.end()), hosts.end());
    return hosts;
}
