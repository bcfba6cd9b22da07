// A picture of a faulted corner-point grid of one million cells (100 x 100
// x 100, one in fifty inactive, coloured by porosity, lit, tilted, with its
// legend) at 1600 x 1200, against the same grid without faults, measured in
// the same run; and the unfaulted grid on the shared-node layout, for the
// cost of the layout itself. The faults: throws of 3 to 12 cells across
// every 20th row of pillars along I and along J, so that 8 fault planes
// cross the whole grid. The counters give the times and the ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ModelFixture.h"
#include "Renderer.h"
#include "SceneGeometry.h"
#include "ro3d.h"

namespace {

const int kWidth = 1600, kHeight = 1200;
const int kN = 100;

struct Scene {
    ktModelManager store;
    IViewer* faulted = nullptr;
    IViewer* plain = nullptr;
    IViewer* shared = nullptr;
    AUptr<ktModel> faultedModel, plainModel;

    IViewer* Show(const char* name, const BoxModelOptions& o) {
        AUptr<ktModel> model = AddBoxModel(store, name, o);
        IViewer* viewer = AVS3D::CreateViewer(name);
        IModelGroupObj* display = AVS3D::CreateModelGroupObj(model.get(), name);
        display->GetVisObject()->AddToViewer(viewer);
        auto* active = dynamic_cast<IActiveProp*>(display->GetInterface("IActiveProp"));
        active->SetActivePropName("PORO");
        active->SetActivePropType(ktProperty::GetInitTypeName());
        display->ShowLegend(true);
        viewer->GetRotateScaleEditor()->Rotate(-55, 0, 30);
        viewer->GetTopObj()->EnableSingleColorMode(false);
        if (std::string(name) == "FAULTED") faultedModel = model;
        if (std::string(name) == "PLAIN") plainModel = model;
        return viewer;
    }

    Scene() {
        BoxModelOptions o;
        o.nx = o.ny = o.nz = kN;
        std::mt19937 random(7);
        for (int n = 0; n < kN * kN * kN; ++n)
            if (random() % 50 == 0) o.inactiveNatural.insert(n);
        shared = Show("SHARED", o);
        o.cornerPoint = true;
        plain = Show("PLAIN", o);
        o.columnShift = [](int i, int j) { return 3.0f * (i / 20) + 1.5f * (j / 20); };
        faulted = Show("FAULTED", o);
    }
    ~Scene() { AVS3D::DestroyAllViewers(); }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

double Seconds(IViewer* viewer) {
    CViewerRenderer renderer;
    RenderImage image;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    if (!renderer.Render(viewer, kWidth, kHeight, image, error)) std::fprintf(stderr, "%s\n", error.c_str());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Median of runs of the pictures taken in turn, so that the load of a
// shared machine falls on all three alike.
void BM_FaultedAgainstPlain(benchmark::State& state) {
    Scene& scene = TheScene();
    std::vector<double> faulted, plain, shared;
    for (auto _ : state) {
        faulted.push_back(Seconds(scene.faulted));
        plain.push_back(Seconds(scene.plain));
        shared.push_back(Seconds(scene.shared));
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double f = median(faulted), p = median(plain), s = median(shared);
    // DOVAZODO_BENCH_PICTURE=FILE.png keeps the faulted picture to look at.
    if (const char* keep = std::getenv("DOVAZODO_BENCH_PICTURE")) {
        std::string error;
        CViewerRenderer renderer;
        if (!renderer.RenderToPng(scene.faulted, keep, kWidth, kHeight, error)) std::fprintf(stderr, "%s\n", error.c_str());
    }
    const auto faces = [](const AUptr<ktModel>& model) {
        return static_cast<double>(
            scene::ExtractFaces(*model->GetGrid(), std::vector<uint8_t>(model->GetGrid()->GetCells(), 1)).FaceCount());
    };
    state.counters["cells"] = scene.faultedModel->GetGrid()->GetCells();
    state.counters["faces_faulted"] = faces(scene.faultedModel);
    state.counters["faces_plain"] = faces(scene.plainModel);
    state.counters["faulted_ms"] = f * 1e3;
    state.counters["plain_ms"] = p * 1e3;
    state.counters["shared_nodes_ms"] = s * 1e3;
    state.counters["x_plain"] = f / p;
    state.counters["plain_x_shared"] = p / s;
}

// The extraction alone, of the whole faulted grid.
void BM_ExtractFaultedFaces(benchmark::State& state) {
    Scene& scene = TheScene();
    const ktGrid& grid = *scene.faultedModel->GetGrid();
    const std::vector<uint8_t> all(grid.GetCells(), 1);
    for (auto _ : state) {
        scene::VisibleFaces faces = scene::ExtractFaces(grid, all);
        benchmark::DoNotOptimize(faces.positions.data());
    }
}

}  // namespace

BENCHMARK(BM_FaultedAgainstPlain)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_ExtractFaultedFaces)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
