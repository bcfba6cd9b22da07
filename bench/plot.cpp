// A picture of a plot of 100 curves of 10 000 points each (ten years of
// noisy values, legend shown) at 1600 x 1200, against two baselines timed
// in the same run: the same plot without curves (axes, ticks and labels
// over the background) and with 100 curves of 100 points (stroked lines);
// then the same plot as a snapshot (drawn and written as PNG). The counters
// give the baselines' times, the plot's and the ratios.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "PlotPainter.h"

namespace {

const int kWidth = 1600, kHeight = 1200, kCurves = 100, kPoints = 10000;

plot::Picture Axes() {
    plot::Picture p;
    p.title = "100 curves";
    p.hasTimeFrom = p.hasTimeTo = true;
    p.timeFrom = plot::DayOf(2020, 1, 1);
    p.timeTo = p.timeFrom + 3650;
    p.axes[0].unit = "SM3/DAY";
    return p;
}

plot::Picture Curves(int points = kPoints) {
    plot::Picture p = Axes();
    const double spacing = 3650.0 / points;
    for (int c = 0; c < kCurves; ++c) {
        plot::Curve curve;
        curve.name = "WOPR:P" + std::to_string(c);
        curve.color = (c * 2654435761u) & 0xFFFFFF;
        curve.axis = c % 7 == 0 ? plot::Right : plot::Left;
        curve.days.resize(points), curve.values.resize(points);
        for (int i = 0; i < points; ++i) {
            const double t = i * spacing / 0.365;  // the dense curves' point index
            curve.days[i] = p.timeFrom + i * spacing;
            curve.values[i] = 1000 + 10 * c + 300 * std::sin(0.002 * t * (1 + c % 5)) + 50 * std::sin(0.37 * t + c);
        }
        p.curves.push_back(std::move(curve));
    }
    return p;
}

double MedianSeconds(const plot::Picture& p, int runs) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        RenderImage image(kWidth, kHeight);
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        plot::Paint(p, image, error);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void BM_PlotHundredCurves(benchmark::State& state) {
    const plot::Picture axes = Axes(), sparse = Curves(100), curves = Curves();
    const double baseline = MedianSeconds(axes, 9), sparseBaseline = MedianSeconds(sparse, 9);
    double total = 0;
    for (auto _ : state) {
        RenderImage image(kWidth, kHeight);
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        if (!plot::Paint(curves, image, error)) state.SkipWithError(error.c_str());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(image.GetData());
    }
    // DOVAZODO_BENCH_PICTURE=FILE.png keeps the picture to look at.
    if (const char* keep = std::getenv("DOVAZODO_BENCH_PICTURE")) {
        RenderImage image(kWidth, kHeight);
        std::string error;
        if (!plot::Paint(curves, image, error) || !image.WritePng(keep, error)) std::fprintf(stderr, "%s\n", error.c_str());
    }
    const double perPicture = total / std::max<int64_t>(1, state.iterations());
    state.counters["points"] = static_cast<double>(kCurves) * kPoints;
    state.counters["axes_ms"] = baseline * 1e3;
    state.counters["plot_ms"] = perPicture * 1e3;
    state.counters["x_axes"] = perPicture / baseline;
    state.counters["sparse_ms"] = sparseBaseline * 1e3;
    state.counters["x_sparse"] = perPicture / sparseBaseline;
}

void BM_PlotHundredCurvesSnapshot(benchmark::State& state) {
    const plot::Picture curves = Curves();
    const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/bench_plot.png";
    for (auto _ : state) {
        RenderImage image(kWidth, kHeight);
        std::string error;
        if (!plot::Paint(curves, image, error) || !image.WritePng(path, error)) state.SkipWithError(error.c_str());
    }
    std::remove(path.c_str());
}

}  // namespace

BENCHMARK(BM_PlotHundredCurves)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PlotHundredCurvesSnapshot)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
