// The property calculator on large models:
// - PORO_I = PORO_I * 2 over 10 million active cells through
//   ktCommandPropertyEdit, against the same putmask call on the same arrays
//   in a plain embedded Python session (no command, no rewriting, no
//   predefined names), with the ratio printed at the end (goal <= 1.2);
// - the masked assignment PORO_I = PORO_I * 1.1 under a selection of half
//   the cells, scattered, as the calculator rewrites and runs it, against the
//   in-place multiply PORO_I *= 1.1 of the same array in the same session
//   (the memory-bound floor; goal <= 2), and numpy's own putmask beside it;
// - the start of a calculator execution (a new session with the predefined
//   names of a model with 20 static properties and 50 time steps of 5
//   recurrent properties; goal < 50 ms);
// - the peak memory of one 10-million-cell run against the size of the
//   store's own arrays (the arrays are shared, never copied).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <map>
#include <memory>
#include <string>

#include "BlockCache.h"
#include "EmbedPython.h"
#include "ModelFixture.h"
#include "PythonRewrite.h"
#include "TestHost.h"
#include "ktSCResult.h"
#include "ktcommand.h"

namespace {

const int kBigCells = 250 * 200 * 200;  // 10 million

// One model shown as "Group1" in a viewer of its own; the host is the test
// host. Scenes live until the process ends (a host's teardown would destroy
// the other scene's viewer).
struct Scene {
    Scene(const char* viewer, const BoxModelOptions& options) : viewerName(viewer), host({viewer}, &store) {
        model = AddBoxModel(store, "M1", options);
        group = AVS3D::CreateModelGroupObj(model.get(), "Group1");
        group->GetVisObject()->AddToViewer(host.Viewer());
    }
    AUptr<ktCommand> Command(const char* expression) const {
        ktProp props;
        if (expression) props.AddPair("PythonExpression", CString(expression));
        return MakeCommand("ktCommandPropertyEdit",
                           Pairs({{"ViewerID", viewerName}, {"ModelGroupObjID", "Group1"}, {"SCResultType", "0"}}),
                           props);
    }
    float* Poro() const { return model->GetPropertyManager(0)->FindProperty("PORO", -1)->GetData().as<float>(); }

    const char* viewerName;
    ktModelManager store;
    TestHost host;
    AUptr<ktModel> model;
    IModelGroupObj* group = nullptr;
};

Scene& BigScene() {
    static Scene* scene = new Scene("Big", {250, 200, 200, 0, {}});
    return *scene;
}

// Keeps the values finite however often they are doubled.
void ResetPoro(Scene& scene) {
    float* poro = scene.Poro();
    std::fill(poro, poro + kBigCells, 0.25f);
}

void BM_CommandPoroTimes2(benchmark::State& state) {
    Scene& scene = BigScene();
    AUptr<ktCommand> command = scene.Command("PORO_I = PORO_I * 2");
    for (auto _ : state) {
        state.PauseTiming();
        ResetPoro(scene);
        state.ResumeTiming();
        if (!command->Execute(false)) state.SkipWithError("the calculator failed");
    }
    state.SetItemsProcessed(state.iterations() * kBigCells);
}

// The same, with the engine's selection results brought up to date before
// each run: the previous run's UpdateData(16) makes the engine recompute them
// at the next GetSCResult, which is engine work, not the calculator's.
void BM_CommandPoroTimes2SelectionReady(benchmark::State& state) {
    Scene& scene = BigScene();
    AUptr<ktCommand> command = scene.Command("PORO_I = PORO_I * 2");
    for (auto _ : state) {
        state.PauseTiming();
        ResetPoro(scene);
        scene.group->GetSCResult(0);
        state.ResumeTiming();
        if (!command->Execute(false)) state.SkipWithError("the calculator failed");
    }
    state.SetItemsProcessed(state.iterations() * kBigCells);
}

void BM_PlainPutmask(benchmark::State& state) {
    Scene& scene = BigScene();
    EmbedPython python;
    CStringArray masks;
    for (int kind = 0; kind < 4; ++kind) {
        ktSCResult* result = scene.group->GetSCResult(kind);
        const CString name = FormatString("mask%d", kind);
        python.NewArray(name, result->GetData(), result->GetNCells());
        masks.Add(name);
    }
    const bool ready = python.NewArray("PORO_I", scene.Poro(), kBigCells) &&
                       python.CombineArray(masks, "kt_bSCResult") && python.NewValue("kt_nSCType", 0);
    if (!ready) state.SkipWithError("the session could not be set up");
    for (auto _ : state) {
        state.PauseTiming();
        ResetPoro(scene);
        state.ResumeTiming();
        if (!python.RunString("putmask(PORO_I, kt_bSCResult[kt_nSCType],  PORO_I * 2)"))
            state.SkipWithError("putmask failed");
    }
    state.SetItemsProcessed(state.iterations() * kBigCells);
}

// A session holding PORO_I (10 M floats) and a selection of half the cells,
// scattered as a threshold on a property leaves them, under the predefined
// names the rewritten statements use.
struct MaskedSession {
    MaskedSession() : poro(kBigCells, 0.25f), selected(new bool[kBigCells]) {
        std::mt19937 random(7);
        for (int i = 0; i < kBigCells; ++i) selected[i] = (random() & 1) != 0;
        CStringArray masks;
        bool ok = python.NewArray("PORO_I", poro.data(), kBigCells);
        for (int kind = 0; kind < 4; ++kind) {
            const CString name = FormatString("mask%d", kind);
            ok = ok && python.NewArray(name, selected.get(), kBigCells);
            masks.Add(name);
        }
        ready = ok && python.CombineArray(masks, "kt_bSCResult") && python.NewValue("kt_nSCType", 2);
        CStringArray names[PythonRewrite::Categories];
        names[PythonRewrite::InitArray].Add("PORO_I");
        std::string error;
        rewritten = "PORO_I = PORO_I * 1.1";
        ready = ready && PythonRewrite::Rewrite(names, rewritten, error) == PythonRewrite::Rewritten;
    }
    void Reset() { std::fill(poro.begin(), poro.end(), 0.25f); }

    EmbedPython python;
    std::vector<float> poro;
    std::unique_ptr<bool[]> selected;
    std::string rewritten;
    bool ready = false;
};

MaskedSession& Masked() {
    static MaskedSession* session = new MaskedSession;
    return *session;
}

void RunTimed(benchmark::State& state, const std::string& text) {
    MaskedSession& session = Masked();
    if (!session.ready) state.SkipWithError("the session could not be set up");
    const CString statement(text);
    for (auto _ : state) {
        state.PauseTiming();
        session.Reset();
        state.ResumeTiming();
        if (!session.python.RunString(statement)) state.SkipWithError(text.c_str());
    }
    state.SetItemsProcessed(state.iterations() * kBigCells);
}

void BM_InPlaceMultiply(benchmark::State& state) { RunTimed(state, "PORO_I *= 1.1"); }
void BM_MaskedAssignment(benchmark::State& state) { RunTimed(state, Masked().rewritten); }
void BM_NumpyPutmask(benchmark::State& state) {
    RunTimed(state, "import numpy\nnumpy.putmask(PORO_I, kt_bSCResult[kt_nSCType], PORO_I * 1.1)");
}

// 20 static properties and 50 time steps of 5 recurrent properties.
Scene& ManyPropertiesScene() {
    static Scene* scene = [] {
        Scene* s = new Scene("Many", {50, 50, 40, 50, {}});
        AUptr<ktPropertyManager> manager = s->model->GetPropertyManager(0);
        const int cells = s->model->GetGrid()->GetCells();
        for (int i = 2; i < 20; ++i)
            manager->GetInitPropertyCollection()->AddProperty(
                MakeFloatProperty(FormatString("STATIC%d", i), std::vector<float>(cells, 1.0f), -1));
        for (int step = 1; step <= 50; ++step)
            for (int i = 2; i < 5; ++i)
                manager->GetRecurPropertyCollection(step)->AddProperty(
                    MakeFloatProperty(FormatString("RECUR%d", i), std::vector<float>(cells, 1.0f), step));
        return s;
    }();
    return *scene;
}

void BM_CalculatorStart(benchmark::State& state) {
    Scene& scene = ManyPropertiesScene();
    // No pair: the execution is the start alone (session and names).
    AUptr<ktCommand> command = scene.Command(nullptr);
    for (auto _ : state)
        if (!command->Execute(false)) state.SkipWithError("the calculator could not start");
}

BENCHMARK(BM_CommandPoroTimes2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_CommandPoroTimes2SelectionReady)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_PlainPutmask)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
// Medians of five runs each: on a shared machine one run may meet a burst
// of load that the other does not.
BENCHMARK(BM_InPlaceMultiply)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1)->Repetitions(5);
BENCHMARK(BM_MaskedAssignment)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1)->Repetitions(5);
BENCHMARK(BM_NumpyPutmask)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1)->Repetitions(5);
BENCHMARK(BM_CalculatorStart)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// Console output as usual, and the real time per iteration of each run kept
// by name: the mean of a run, the median of a repeated one.
class KeepingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.iterations <= 0 || run.error_occurred) continue;
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate && run.aggregate_name != "median") continue;
            seconds[run.run_name.function_name] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    return -1;
}

// Peak resident memory of one run above the memory before it.
void ReportPeakMemory() {
    Scene& scene = BigScene();
    AUptr<ktCommand> command = scene.Command("PORO_I = PORO_I * 2");
    ResetPoro(scene);
    command->Execute(false);  // the engine's results are in place now
    ResetPoro(scene);
    // The previous run's value array is kept for reuse; given back, this
    // run's peak counts it again.
    CBlockCache::Process().Trim();
    const long before = StatusKiB("VmRSS:");
    // Resets the peak (VmHWM) to the current resident size.
    std::ofstream("/proc/self/clear_refs") << "5";
    const bool ok = command->Execute(false);
    const long peak = StatusKiB("VmHWM:");
    const double poroMiB = kBigCells * 4.0 / (1 << 20);
    const double propertiesMiB = 2 * poroMiB;  // PORO and SATNUM
    std::printf("peak memory of one 10M-cell run (%s): %.1f MiB above the %.1f MiB before it;\n"
                "  store's own arrays: PORO %.1f MiB, all property arrays %.1f MiB; the run's extra is %.2f x PORO\n"
                "  (PORO_I * 2 makes one value array of PORO's size, the arrays themselves are shared)\n",
                ok ? "ok" : "FAILED", (peak - before) / 1024.0, before / 1024.0, poroMiB, propertiesMiB,
                (peak - before) / 1024.0 / poroMiB);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    KeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto command = reporter.seconds.find("BM_CommandPoroTimes2");
    const auto plain = reporter.seconds.find("BM_PlainPutmask");
    if (command != reporter.seconds.end() && plain != reporter.seconds.end())
        std::printf("command / plain putmask over 10M cells: %.1f ms / %.1f ms = %.3f x (goal <= 1.2)\n",
                    command->second * 1e3, plain->second * 1e3, command->second / plain->second);
    const auto ready = reporter.seconds.find("BM_CommandPoroTimes2SelectionReady");
    if (ready != reporter.seconds.end() && plain != reporter.seconds.end())
        std::printf("  with the engine's selection results up to date: %.1f ms / %.1f ms = %.3f x\n",
                    ready->second * 1e3, plain->second * 1e3, ready->second / plain->second);
    const auto inPlace = reporter.seconds.find("BM_InPlaceMultiply");
    const auto masked = reporter.seconds.find("BM_MaskedAssignment");
    const auto numpyMasked = reporter.seconds.find("BM_NumpyPutmask");
    if (inPlace != reporter.seconds.end() && masked != reporter.seconds.end()) {
        std::printf("masked PORO_I = PORO_I * 1.1 (half the cells) / in-place PORO_I *= 1.1 over 10M cells: "
                    "%.2f ms / %.2f ms = %.2f x (goal <= 2)\n",
                    masked->second * 1e3, inPlace->second * 1e3, masked->second / inPlace->second);
        if (numpyMasked != reporter.seconds.end())
            std::printf("  numpy.putmask of the same: %.2f ms = %.2f x the in-place multiply\n",
                        numpyMasked->second * 1e3, numpyMasked->second / inPlace->second);
    }
    const auto start = reporter.seconds.find("BM_CalculatorStart");
    if (start != reporter.seconds.end())
        std::printf("calculator start, 20 static + 50 x 5 recurrent properties: %.2f ms (goal < 50 ms)\n",
                    start->second * 1e3);
    ReportPeakMemory();
    benchmark::Shutdown();
    return 0;
}
