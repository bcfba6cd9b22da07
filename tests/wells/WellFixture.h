// Wells for the well display tests: well collections built in the model
// store the way the recurrent reader hands them over, on the small box model
// of the model-group tests (3 x 2 x 2, natural cell 0 inactive, cell
// position p = natural index - 1).
#pragma once

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../modelgroup/ModelGroupFixture.h"
#include "WellGroupObj.h"

namespace welltest {

using mgtest::Texts;

struct TestWell {
    std::string name;  // at most 8 bytes
    int type;
    int status;
    std::vector<std::array<int, 3>> perfs;  // perforated cells, 0-based I, J, K
    std::vector<float> cpr = {};            // CPR of each perforation; 2 when not given
};

template <class T>
AUptrArray<char> Raw(const std::vector<T>& values) {
    const size_t bytes = values.size() * sizeof(T);
    AUptrArray<char> raw(new char[bytes ? bytes : 1]());
    if (bytes) std::memcpy(raw.get(), values.data(), bytes);
    return raw;
}

// One well dynamic value (WOPR) and one perforation dynamic value (CPR).
inline AUptr<ktWellCollection> MakeWellCollection(int timeStep, ktTime date, int cells,
                                                  const std::vector<TestWell>& wells) {
    int slots = 1, perfCount = 0;
    for (const TestWell& w : wells) {
        slots = std::max(slots, static_cast<int>(w.perfs.size()));
        perfCount += static_cast<int>(w.perfs.size());
    }
    const int n = static_cast<int>(wells.size());
    std::vector<int> intePar(67, 0);
    intePar[11] = cells;
    intePar[12] = 12;
    intePar[13] = 6;
    intePar[14] = 1;
    intePar[15] = 1;
    intePar[16] = n;
    intePar[17] = slots;
    intePar[18] = perfCount;
    intePar[64] = date.day;
    intePar[65] = date.month;
    intePar[66] = date.year;
    std::string charPar = "WOPR    CPR     ", wellAux;
    std::vector<int> wellDesc, perfDesc;
    for (const TestWell& w : wells) {
        wellAux += w.name + std::string(8 - w.name.size(), ' ');
        const std::array<int, 3> head = w.perfs.empty() ? std::array<int, 3>{0, 0, 0} : w.perfs.front();
        const int desc[12] = {head[0] + 1, head[1] + 1, head[2] + 1, 0, static_cast<int>(w.perfs.size()), 0,
                              w.type,      0,           0,           0, w.status,                         0};
        wellDesc.insert(wellDesc.end(), desc, desc + 12);
        for (int s = 0; s < slots; ++s) {
            std::array<int, 3> cell = s < static_cast<int>(w.perfs.size()) ? w.perfs[s] : std::array<int, 3>{-1, -1, -1};
            const int record[6] = {s + 1, cell[0] + 1, cell[1] + 1, cell[2] + 1, 0, 1};
            perfDesc.insert(perfDesc.end(), record, record + 6);
        }
    }
    std::vector<float> wellDyn(static_cast<size_t>(n), 1.0f), perfDyn(static_cast<size_t>(n * slots), 2.0f);
    for (int w = 0; w < n; ++w)
        for (size_t s = 0; s < wells[w].cpr.size() && s < static_cast<size_t>(slots); ++s)
            perfDyn[static_cast<size_t>(w) * slots + s] = wells[w].cpr[s];
    AUptrArray<char> chars(new char[charPar.size()]), aux(new char[wellAux.size() + 1]);
    std::memcpy(chars.get(), charPar.data(), charPar.size());
    std::memcpy(aux.get(), wellAux.data(), wellAux.size());
    return AUptr<ktWellCollection>(new ktWellCollection(
        timeStep, Raw(intePar), 67, chars, 2, aux, n, Raw(wellDesc), static_cast<int>(wellDesc.size()), Raw(wellDyn),
        n, Raw(perfDesc), static_cast<int>(perfDesc.size()), Raw(perfDyn), n * slots));
}

// The box model with two recurrent steps and its wells: at step 1 five
// wells, at step 2 two of them.
class WellTest : public mgtest::ModelGroupTest {
protected:
    WellTest() {
        group = Show("M", mgtest::SmallBox(2), "G");
        AUptr<ktWellManager> manager = store.Find("M")->GetWellManager(0);
        manager->AddWellCollection(MakeWellCollection(1, ktTime(2020, 1, 1), 11, StepOneWells()));
        manager->AddWellCollection(MakeWellCollection(2, ktTime(2020, 2, 1), 11, {StepOneWells()[0], StepOneWells()[2]}));
    }

    static std::vector<TestWell> StepOneWells() {
        return {
            {"P1", 1, 1, {{1, 0, 0}, {1, 0, 1}}},  // positions 0 and 6
            {"P2", 1, 0, {{0, 0, 0}, {2, 1, 1}}},  // an inactive cell and position 10
            {"I1", 3, 1, {{0, 1, 0}}},             // position 2
            {"G1", 2, 1, {}},                      // no perforation
            {"注水1", 3, 1, {{2, 1, 0}}},          // position 4
        };
    }

    bool AddWells(const char* name = "W") {
        return Run("ktCommandAddWellSC", {{"ModelGroupObjID", "G"}, {"WellObjID", name}});
    }
    CWellGroupObj* Wells(const char* name = "W") {
        return dynamic_cast<CWellGroupObj*>(host.Viewer()->GetTopObj()->GetVisObjectTree()->FindVisObject(name, true));
    }
    // Names of the wells that pass the selection conditions, in order.
    std::vector<std::string> Selected(const char* name = "W") {
        std::vector<std::string> names;
        for (const auto& well : Wells(name)->GetWells())
            if (well.selected) names.push_back(well.name.str());
        return names;
    }
    nlohmann::json Settings(const char* name = "W") {
        nlohmann::json state;
        Wells(name)->WriteState(state);
        return state["settings"];
    }

    CModelGroupObj* group = nullptr;
};

}  // namespace welltest
