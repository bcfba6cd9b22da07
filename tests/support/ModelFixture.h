// Small models built straight in the model store, for engine and command
// tests: a box grid of NX*NY*NZ unit cells, some of them inactive, static
// PORO (float, 0.01 * position + 0.1) and SATNUM (int, k + 1), and recurrent
// steps 1..n dated 2020-01-01 + step months with PRESSURE (float,
// 100 * step + position) and SWAT (float, 0.1 * step). The grid is either
// of shared nodes or corner-point, the latter perhaps with a fault (see
// CornerPointFixture.h).
#pragma once

#include <functional>
#include <set>
#include <vector>

#include "CornerPointFixture.h"
#include "razu.h"

struct BoxModelOptions {
    int nx = 4, ny = 3, nz = 2;
    int recurrentSteps = 0;
    std::set<int> inactiveNatural;  // natural indices without a GBDESC record
    bool cornerPoint = false;
    int faultI = -1;  // corner-point: columns i >= faultI lie throwDepth deeper
    float throwDepth = 0.0f;
    std::function<float(int, int)> columnShift = nullptr;  // corner-point: column (i, j) this much deeper instead
};

inline AUptrArray<char> MakeRaw(size_t bytes) { return AUptrArray<char>(new char[bytes]()); }

inline AUptr<ktProperty> MakeFloatProperty(const CString& name, const std::vector<float>& values, int timeStep) {
    AUptrArray<char> raw = MakeRaw(values.size() * sizeof(float));
    std::copy(values.begin(), values.end(), raw.as<float>());
    return AUptr<ktProperty>(new ktProperty(name, "UNIT", raw, static_cast<int>(values.size()),
                                            ktProperty::FloatType, timeStep));
}

inline AUptr<ktProperty> MakeIntProperty(const CString& name, const std::vector<int>& values, int timeStep) {
    AUptrArray<char> raw = MakeRaw(values.size() * sizeof(int));
    std::copy(values.begin(), values.end(), raw.as<int>());
    return AUptr<ktProperty>(new ktProperty(name, "NULL", raw, static_cast<int>(values.size()),
                                            ktProperty::IntType, timeStep));
}

// Builds the model "id" with one property manager ("id_PROP") and one well
// manager ("id_WELL") and adds it to the store.
inline AUptr<ktModel> AddBoxModel(ktModelManager& store, const CString& id, const BoxModelOptions& o = {}) {
    AUptrArray<int> dims(new int[3]{o.nx, o.ny, o.nz});
    const int nodes = (o.nx + 1) * (o.ny + 1) * (o.nz + 1);
    AUptrArray<char> coords = MakeRaw(sizeof(float) * 3 * nodes);
    float* xyz = coords.as<float>();
    for (int k = 0, n = 0; k <= o.nz; ++k)
        for (int j = 0; j <= o.ny; ++j)
            for (int i = 0; i <= o.nx; ++i, ++n) {
                xyz[3 * n] = static_cast<float>(i);
                xyz[3 * n + 1] = static_cast<float>(j);
                xyz[3 * n + 2] = static_cast<float>(k);
            }
    std::vector<int> gbdesc;
    std::vector<int> kOfCell;
    for (int n = 0; n < o.nx * o.ny * o.nz; ++n) {
        if (o.inactiveNatural.count(n)) continue;
        for (int e = 0; e < 8; ++e) gbdesc.push_back(0);
        gbdesc.push_back(n + 1);
        kOfCell.push_back(n / (o.nx * o.ny));
    }
    AUptrArray<char> gb = MakeRaw(gbdesc.size() * sizeof(int));
    std::copy(gbdesc.begin(), gbdesc.end(), gb.as<int>());
    AUptr<ktGrid> grid;
    if (o.cornerPoint) {
        const CornerPointArrays cp = o.columnShift ? BoxCornerPoint(o.nx, o.ny, o.nz, o.columnShift)
                                                   : BoxCornerPoint(o.nx, o.ny, o.nz, o.faultI, o.throwDepth);
        grid = ktGrid::CreateCornerPoint(id, dims, cp.coord, cp.coordCount, cp.zcorn, cp.zcornCount, gb,
                                         static_cast<int>(gbdesc.size()));
    } else {
        grid = ktGrid::Create(id, dims, coords, 3 * nodes, gb, static_cast<int>(gbdesc.size()));
    }
    const int cells = static_cast<int>(kOfCell.size());

    AUptr<ktModel> model(new ktModel(id, id, grid));
    AUptr<ktPropertyManager> props(new ktPropertyManager(id + "_PROP", grid));
    AUptr<ktWellManager> wells(new ktWellManager(id + "_WELL", grid));

    AUptr<ktPropertyCollection> init(new ktPropertyCollection(ktProperty::nNullTimeStep, ktTime(2020, 1, 1)));
    std::vector<float> poro(cells);
    std::vector<int> satnum(cells);
    for (int p = 0; p < cells; ++p) {
        poro[p] = 0.1f + 0.01f * p;
        satnum[p] = kOfCell[p] + 1;
    }
    init->AddProperty(MakeFloatProperty("PORO", poro, ktProperty::nNullTimeStep));
    init->AddProperty(MakeIntProperty("SATNUM", satnum, ktProperty::nNullTimeStep));
    props->AddPropertyCollection(init);

    for (int step = 1; step <= o.recurrentSteps; ++step) {
        AUptr<ktPropertyCollection> recur(
            new ktPropertyCollection(step, ktTime(2020 + (step - 1) / 12, 1 + (step - 1) % 12, 1)));
        std::vector<float> pressure(cells), swat(cells, 0.1f * step);
        for (int p = 0; p < cells; ++p) pressure[p] = 100.0f * step + p;
        recur->AddProperty(MakeFloatProperty("PRESSURE", pressure, step));
        recur->AddProperty(MakeFloatProperty("SWAT", swat, step));
        props->AddPropertyCollection(recur);
    }
    model->AddPropertyManager(props, wells);
    store.AddModel(model);
    return model;
}

// Refines the unit cell (i, j, k) of a box model into a local grid `name` of
// 2 x 2 x 2 cells (shared-node layout); with `poro` the local grid has its
// own static PORO of that value in every cell.
inline AUptr<ktLocalGrid> AddLocalGrid(ktModel& model, const CString& name, int i, int j, int k,
                                       const float* poro = nullptr) {
    AUptrArray<int> dims(new int[3]{2, 2, 2});
    AUptrArray<char> coords = MakeRaw(sizeof(float) * 3 * 27);
    float* xyz = coords.as<float>();
    for (int c = 0, n = 0; c <= 2; ++c)
        for (int b = 0; b <= 2; ++b)
            for (int a = 0; a <= 2; ++a, ++n) {
                xyz[3 * n] = i + 0.5f * a;
                xyz[3 * n + 1] = j + 0.5f * b;
                xyz[3 * n + 2] = k + 0.5f * c;
            }
    AUptrArray<char> gb = MakeRaw(sizeof(int) * 9 * 8);
    for (int n = 0; n < 8; ++n) gb.as<int>()[9 * n + 8] = n + 1;
    AUptr<ktGrid> grid = ktGrid::Create(name, dims, coords, 3 * 27, gb, 9 * 8);
    const AUptrArray<int> hostDims = model.GetGrid()->GetDims();
    const int host = i + (j + k * hostDims[1]) * hostDims[0];
    AUptr<ktPropertyCollection> props(new ktPropertyCollection(ktProperty::nNullTimeStep, ktTime(2020, 1, 1)));
    if (poro) props->AddProperty(MakeFloatProperty("PORO", std::vector<float>(8, *poro), ktProperty::nNullTimeStep));
    AUptr<ktLocalGrid> local(new ktLocalGrid(name, grid, std::vector<int>(8, host), props));
    model.AddLocalGrid(local);
    return local;
}
