// A picture of a one-million-active-cell model (101 x 100 x 100 cells, one
// in fifty inactive, coloured by porosity, lit, tilted, with its legend) at
// 1600 x 1200, against filling the same picture with the background alone
// (an empty viewer), measured in the same run. The counters give the
// baseline's time and the ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "ModelFixture.h"
#include "Renderer.h"
#include "ro3d.h"

namespace {

const int kWidth = 1600, kHeight = 1200;

struct Scene {
    ktModelManager store;
    IViewer* model = nullptr;
    IViewer* empty = nullptr;
    int activeCells = 0;

    Scene() {
        BoxModelOptions o;
        o.nx = 101;
        o.ny = 100;
        o.nz = 100;
        std::mt19937 random(7);
        const int total = o.nx * o.ny * o.nz;
        // 1 010 000 cells less one in fifty: about 990 000 active, with
        // holes inside whose faces the renderer has to sort out.
        for (int n = 0; n < total; ++n)
            if (random() % 50 == 0) o.inactiveNatural.insert(n);
        AUptr<ktModel> box = AddBoxModel(store, "BOX", o);
        activeCells = box->GetGrid()->GetCells();

        model = AVS3D::CreateViewer("BenchModel");
        empty = AVS3D::CreateViewer("BenchEmpty");
        IModelGroupObj* display = AVS3D::CreateModelGroupObj(box.get(), "BOX");
        display->GetVisObject()->AddToViewer(model);
        auto* active = dynamic_cast<IActiveProp*>(display->GetInterface("IActiveProp"));
        active->SetActivePropName("PORO");
        active->SetActivePropType(ktProperty::GetInitTypeName());
        display->ShowLegend(true);
        model->GetRotateScaleEditor()->Rotate(-55, 0, 30);
        model->GetTopObj()->EnableSingleColorMode(false);
        empty->GetTopObj()->EnableSingleColorMode(false);
    }
    ~Scene() { AVS3D::DestroyAllViewers(); }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

double MedianSeconds(IViewer* viewer, int runs) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        CViewerRenderer renderer;
        RenderImage image;
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        renderer.Render(viewer, kWidth, kHeight, image, error);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void BM_FillBackground(benchmark::State& state) {
    Scene& scene = TheScene();
    for (auto _ : state) {
        CViewerRenderer renderer;
        RenderImage image;
        std::string error;
        renderer.Render(scene.empty, kWidth, kHeight, image, error);
        benchmark::DoNotOptimize(image.GetData());
    }
}

void BM_RenderMillionCells(benchmark::State& state) {
    Scene& scene = TheScene();
    const double baseline = MedianSeconds(scene.empty, 9);
    double total = 0;
    for (auto _ : state) {
        CViewerRenderer renderer;
        RenderImage image;
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        if (!renderer.Render(scene.model, kWidth, kHeight, image, error)) state.SkipWithError(error.c_str());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(image.GetData());
    }
    // DOVAZODO_BENCH_PICTURE=FILE.png keeps the picture to look at.
    if (const char* keep = std::getenv("DOVAZODO_BENCH_PICTURE")) {
        std::string error;
        CViewerRenderer renderer;
        if (!renderer.RenderToPng(scene.model, keep, kWidth, kHeight, error)) std::fprintf(stderr, "%s\n", error.c_str());
    }
    const double perPicture = total / std::max<int64_t>(1, state.iterations());
    state.counters["cells"] = scene.activeCells;
    state.counters["fill_ms"] = baseline * 1e3;
    state.counters["picture_ms"] = perPicture * 1e3;
    state.counters["x_fill"] = perPicture / baseline;
}

}  // namespace

BENCHMARK(BM_FillBackground)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderMillionCells)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
