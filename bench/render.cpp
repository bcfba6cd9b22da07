// A picture of a one-million-active-cell model (101 x 100 x 100 cells, one
// in fifty inactive, coloured by porosity, lit, tilted, with its legend) at
// 1600 x 1200, against filling the same picture with the background alone
// (an empty viewer), measured in the same run: drawn only, and as a
// snapshot (drawn and written as PNG). The counters give the baseline's
// time and the ratio. Then the same model with an isosurface, three IJK
// slices and an arbitrary slice, and the marching of one isosurface over
// ten million cells (time per cell).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "CellSurfaces.h"
#include "ModelFixture.h"
#include "PictureThreads.h"
#include "Renderer.h"
#include "TestHost.h"
#include "ktcommand.h"
#include "ro3d.h"

namespace {

const int kWidth = 1600, kHeight = 1200;

struct Scene {
    ktModelManager store;
    IViewer* model = nullptr;
    IViewer* empty = nullptr;
    IViewer* surfaces = nullptr;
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

        // The same model with the objects cut through its cells.
        surfaces = AVS3D::CreateViewer("BenchSurfaces");
        IModelGroupObj* shown = AVS3D::CreateModelGroupObj(box.get(), "BOX_SURFACES");
        shown->GetVisObject()->AddToViewer(surfaces);
        auto* shownActive = dynamic_cast<IActiveProp*>(shown->GetInterface("IActiveProp"));
        shownActive->SetActivePropName("PORO");
        shownActive->SetActivePropType(ktProperty::GetInitTypeName());
        surfaces->GetRotateScaleEditor()->Rotate(-55, 0, 30);
        shown->AddIsosurface("ISO");
        shown->AddIJKSlice("SLICES");
        shown->AddRSlice("SECTION");
        IVisObjectTree* tree = surfaces->GetTopObj()->GetVisObjectTree();
        // PORO runs 0.1 + 0.01 * position: half way through the cells.
        dynamic_cast<IModelIsosurface*>(tree->FindVisObject("ISO", true)->GetInterface("IModelIsosurface"))
            ->SetIsoLevel(0.1f + 0.01f * activeCells / 2);
        auto* slices = dynamic_cast<IModelIJKSlice*>(tree->FindVisObject("SLICES", true)->GetInterface("IModelIJKSlice"));
        for (int axis = 0; axis < 3; ++axis) {
            CArray<int> at;
            at.Add(50);
            slices->SetSlices(at, axis);
        }
        auto* section = dynamic_cast<IModelRSlice*>(tree->FindVisObject("SECTION", true)->GetInterface("IModelRSlice"));
        CArray<Point2f> line;
        line.Add(Point2f(5.0f, 5.0f));
        line.Add(Point2f(95.0f, 60.0f));
        line.Add(Point2f(95.0f, 95.0f));
        section->SetRLine(line);
    }
    ~Scene() { AVS3D::DestroyAllViewers(); }
};

std::string PicturePath() {
    static TempDir dir;
    return dir.File("bench.png");
}

Scene& TheScene() {
    static Scene scene;
    return scene;
}

// Drawn only, or drawn and written as PNG (a snapshot).
double Seconds(IViewer* viewer, bool png) {
    CViewerRenderer renderer;
    RenderImage image;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    bool ok = renderer.Render(viewer, kWidth, kHeight, image, error);
    if (ok && png) ok = image.WritePng(PicturePath(), error);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) std::fprintf(stderr, "%s\n", error.c_str());
    return seconds;
}

double MedianSeconds(IViewer* viewer, int runs, bool png = false) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) times.push_back(Seconds(viewer, png));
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

// The argument is the number of picture threads (0: as many as the
// machine has, at most 8).
void BM_RenderMillionCells(benchmark::State& state) {
    Scene& scene = TheScene();
    ro3d::SetPictureThreads(static_cast<int>(state.range(0)));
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
    state.counters["threads"] = ro3d::PictureThreads();
    ro3d::SetPictureThreads(0);
}

// The --snapshot of the model against that of the background alone: both
// drawn and written as PNG.
void BM_SnapshotMillionCells(benchmark::State& state) {
    Scene& scene = TheScene();
    ro3d::SetPictureThreads(static_cast<int>(state.range(0)));
    const double baseline = MedianSeconds(scene.empty, 9, true);
    double total = 0;
    for (auto _ : state) total += Seconds(scene.model, true);
    const double perPicture = total / std::max<int64_t>(1, state.iterations());
    state.counters["background_snapshot_ms"] = baseline * 1e3;
    state.counters["snapshot_ms"] = perPicture * 1e3;
    state.counters["x_background"] = perPicture / baseline;
    state.counters["threads"] = ro3d::PictureThreads();
    ro3d::SetPictureThreads(0);
}

// An isosurface, three IJK slices and an arbitrary slice over the model.
void BM_RenderMillionCellsWithSurfaces(benchmark::State& state) {
    Scene& scene = TheScene();
    double total = 0;
    for (auto _ : state) total += Seconds(scene.surfaces, false);
    if (const char* keep = std::getenv("DOVAZODO_BENCH_SURFACES_PICTURE")) {
        std::string error;
        CViewerRenderer renderer;
        if (!renderer.RenderToPng(scene.surfaces, keep, kWidth, kHeight, error)) std::fprintf(stderr, "%s\n", error.c_str());
    }
    state.counters["picture_ms"] = total / std::max<int64_t>(1, state.iterations()) * 1e3;
}

// One isosurface over 10 M cells (216 x 216 x 216, unit cells) of a smooth
// field with many crossings: the node values, then the marching.
void BM_MarchTenMillionCells(benchmark::State& state) {
    const int n = 216;
    const long long nodes = (long long)(n + 1) * (n + 1) * (n + 1);
    AUptrArray<char> coords(new char[sizeof(float) * 3 * nodes]);
    float* xyz = coords.as<float>();
    for (int k = 0, q = 0; k <= n; ++k)
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i, ++q) {
                xyz[3 * q] = static_cast<float>(i);
                xyz[3 * q + 1] = static_cast<float>(j);
                xyz[3 * q + 2] = static_cast<float>(k);
            }
    const int cells = n * n * n;
    AUptrArray<char> gb(new char[sizeof(int) * 9LL * cells]());
    int* records = gb.as<int>();
    for (int c = 0; c < cells; ++c) records[9LL * c + 8] = c + 1;
    AUptr<ktGrid> grid = ktGrid::Create("TEN", AUptrArray<int>(new int[3]{n, n, n}), coords, 3 * nodes, gb, 9 * cells);
    std::vector<float> values(cells);
    for (int c = 0; c < cells; ++c) {
        const int i = c % n, j = c / n % n, k = c / (n * n);
        values[c] = std::sin(0.11f * i) + std::cos(0.07f * j) + 0.5f * std::sin(0.05f * k);
    }
    double nodeSeconds = 0, marchSeconds = 0;
    size_t triangles = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::vector<float> nodeValues = cellsurface::NodeValues(*grid, values.data());
        const auto middle = std::chrono::steady_clock::now();
        const cellsurface::Triangles surface = cellsurface::Isosurface(*grid, nodeValues, nullptr, 0.3f);
        const auto end = std::chrono::steady_clock::now();
        nodeSeconds += std::chrono::duration<double>(middle - start).count();
        marchSeconds += std::chrono::duration<double>(end - middle).count();
        triangles = surface.Count();
        benchmark::DoNotOptimize(surface.xyz.data());
    }
    const double runs = std::max<int64_t>(1, state.iterations());
    state.counters["cells"] = cells;
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["node_values_ns_per_cell"] = nodeSeconds / runs / cells * 1e9;
    state.counters["march_ns_per_cell"] = marchSeconds / runs / cells * 1e9;
}

// The --snapshot (drawn and written as PNG) of a ten-million-cell model
// (216 x 216 x 216, lit and tilted with its legend) on one picture thread
// against as many as the process may use (at most 8), in the same run:
// medians of six pictures each way.
void BM_SnapshotTenMillionCellsSpeedup(benchmark::State& state) {
    static ktModelManager store;
    static IViewer* viewer = nullptr;
    if (!viewer) {
        BoxModelOptions o;
        o.nx = o.ny = o.nz = 216;
        AUptr<ktModel> box = AddBoxModel(store, "TEN", o);
        viewer = AVS3D::CreateViewer("BenchTen");
        IModelGroupObj* display = AVS3D::CreateModelGroupObj(box.get(), "TEN");
        display->GetVisObject()->AddToViewer(viewer);
        auto* active = dynamic_cast<IActiveProp*>(display->GetInterface("IActiveProp"));
        active->SetActivePropName("PORO");
        active->SetActivePropType(ktProperty::GetInitTypeName());
        display->ShowLegend(true);
        viewer->GetRotateScaleEditor()->Rotate(-55, 0, 30);
        viewer->GetTopObj()->EnableSingleColorMode(false);
    }
    // In turns, so that a change in the machine's load weighs on both
    // alike: each turn draws once untimed (the memory and the caches as
    // the other way left them), then twice timed.
    double one = 0, many = 0;
    int threads = 0;
    for (auto _ : state) {
        std::vector<double> ones, manys;
        for (int turn = 0; turn < 3; ++turn)
            for (int threadsSet : {1, 0}) {
                ro3d::SetPictureThreads(threadsSet);
                if (threadsSet == 0) threads = ro3d::PictureThreads();
                Seconds(viewer, true);
                for (int r = 0; r < 2; ++r) (threadsSet == 1 ? ones : manys).push_back(Seconds(viewer, true));
            }
        std::sort(ones.begin(), ones.end());
        std::sort(manys.begin(), manys.end());
        one = ones[ones.size() / 2];
        many = manys[manys.size() / 2];
    }
    state.counters["one_thread_ms"] = one * 1e3;
    state.counters["threads_ms"] = many * 1e3;
    state.counters["threads"] = threads;
    state.counters["x_one_thread"] = many > 0 ? one / many : 0;
}

}  // namespace

BENCHMARK(BM_FillBackground)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderMillionCells)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(1)->Arg(2)->Arg(0);
BENCHMARK(BM_SnapshotMillionCells)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(1)->Arg(2)->Arg(0);
BENCHMARK(BM_RenderMillionCellsWithSurfaces)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MarchTenMillionCells)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SnapshotTenMillionCellsSpeedup)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
