// Soak: a 100 000-command file that mixes every registered command kind,
// replayed against a small sample model, against the same count of one cheap
// viewer command in the same run. Reports commands per second, the resident
// and heap memory every 10 000 commands, how much of the growth is the
// command log held in memory, and checks that the log afterwards holds every
// executed command. Exits 1 when a command fails, the log misses a command or
// memory grows beyond the log.
//
//   bench_soak [COMMANDS]        (default 100000; the log goes to $TMPDIR)
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "BenchHelp.h"
#include "TestHost.h"
#include "ktcommand.h"
#include "razu.h"
#include "vovi.h"

namespace {

const int kSampleEvery = 10000;
// Heap a run may leave behind, after playback and with the log released,
// and still count as flat: what the allocator and the interpreter keep from
// one run to the next varies by some tens of KiB, and a byte per command
// stays below what a lost object per cycle of commands would leave.
const double kFlatSlackBytes = 256 * 1024;
const double kFlatBytesPerCommand = 1.0;

struct Pair {
    std::string name, value;
};
struct CommandSpec {
    std::string className;
    std::vector<Pair> ids, props;
};

struct Memory {
    double rssMiB = 0;
    size_t heapBytes = 0;
};

Memory MeasureMemory() {
    Memory m;
    long pages = 0, resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    m.rssMiB = resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
    m.heapBytes = mallinfo2().uordblks + mallinfo2().hblkhd;
    return m;
}

double MiB(double bytes) { return bytes / (1024.0 * 1024.0); }

// Counts the commands playback announces and samples memory before every
// kSampleEvery-th one; the reports commands make themselves are ignored.
class SamplingProgresser : public CProgresser {
public:
    std::vector<std::pair<int, Memory>> samples;
    int commands = 0;
    // Commands open reports of their own inside playback's. Playback closes
    // its report while it still holds its commands, so that last sample
    // compares with the others.
    void BeginReport(const CString&) override { ++m_depth; }
    void EndReport(const CString&) override {
        if (--m_depth == 0 && commands > 0) samples.emplace_back(commands, MeasureMemory());
    }
    void Reporting(const CString& text, int) override {
        if (text.Find("执行命令") != 0) return;
        if (commands % kSampleEvery == 0) samples.emplace_back(commands, MeasureMemory());
        ++commands;
    }

private:
    int m_depth = 0;
};

// Keeps the first errors only, so that the logger itself does not grow.
class CountingLoger : public CLoger {
public:
    int errors = 0;
    std::vector<std::string> firstErrors;

protected:
    int OnInfomation(const CString&) override { return 0; }
    int OnQuestion(const CString&) override { return 0; }
    int OnWarning(const CString&) override { return 0; }
    int OnError(const CString& text) override {
        if (++errors <= 5) firstErrors.push_back(text.str());
        return 0;
    }
};

std::string XmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

// The file holds `count` commands: the cycle repeated, the last one cut.
void WriteCommandFile(const std::string& path, const std::vector<CommandSpec>& cycle, int count) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CommandLogFile>\n<Author>author</Author>\n";
    for (int i = 0; i < count; ++i) {
        const CommandSpec& c = cycle[static_cast<size_t>(i) % cycle.size()];
        out << "<Command>\n<commandname>" << c.className << "</commandname>\n";
        for (const Pair& p : c.ids) out << "<id_pair>" << XmlEscaped(p.name + " | " + p.value) << "</id_pair>\n";
        for (const Pair& p : c.props) out << "<prop_pair>" << XmlEscaped(p.name + " | " + p.value) << "</prop_pair>\n";
        out << "</Command>\n";
    }
    out << "</CommandLogFile>\n";
}

// The well names of the sample's first recurrent step.
std::vector<std::string> WellNames(const std::string& recurrentFile) {
    ktTORVRecurrentFile file{CString(recurrentFile)};
    std::vector<std::string> names;
    if (!file.Read() || file.GetTotalTimeSteps() == 0) return names;
    TORVWELL& well = file.GetWell(0);
    ktWellCollection wells(file.GetTimeStep(0), file.GetIntePar(0), file.GetInteParSize(0), file.GetCharPar(0),
                           file.GetCharParSize(0), well.data[0], well.header[0].GetDataCount(), well.data[1],
                           well.header[1].GetDataCount(), well.data[3], well.header[3].GetDataCount(), well.data[2],
                           well.header[2].GetDataCount(), well.data[4], well.header[4].GetDataCount());
    for (int w = 0; w < wells.GetTotalWells(); ++w) names.push_back(wells.GetWellName(w).str());
    return names;
}

// One cycle of commands that leaves the viewer and the store as it found
// them: a model is imported, shown, given every kind of object and setting,
// then its display is deleted and the model removed.
std::vector<CommandSpec> MixCycle(const SampleFiles& files, const std::vector<std::string>& wells) {
    const Pair viewer{"ViewerID", "View1"};
    const Pair display{"ModelGroupObjID", "SOAK"};
    const std::string rainbow =
        "Rainbow;1;0;030.0000000000FFFF0000FFFF0.50000000FF00FF00FF00FF1.000000FF0000FFFF0000FF;2;0.000000;"
        "1.000000";
    const std::string twoWells = "{" + wells.at(0) + "," + wells.at(1) + "}";
    return {
        {"ktCommandImportGridInit",
         {{"Vendor", "TORV"}, {"PathName", files.init}, {"ModelID", "SOAK"}, {"PropManangerID", "SOAK_PROP"},
          {"WellManagerID", "SOAK_WELL"}, {"IsImportInitProp", "true"}},
         {}},
        {"ktCommandImportRecurWell",
         {{"Vendor", "TORV"}, {"PathName", files.recurrent}, {"ModelID", "SOAK"}, {"PropManangerID", "SOAK_PROP"},
          {"WellManagerID", "SOAK_WELL"}},
         {}},
        {"ktCommandImportTestWell",
         {{"ModelID", "SOAK"}, {"WellManagerID", "SOAK_WELL"},
          {"PathName", "{" + files.injectorProfile + "," + files.producerProfile + "}"}},
         {}},
        {"ktCommandSetWellNickName",
         {{"ModelID", "SOAK"}, {"WellManagerID", "SOAK_WELL"}, {"WellNameID", twoWells}},
         {{"WellNickName", "{北一,南二}"}}},
        {"ktCommandCreateNewProperty",
         {{"ModelID", "SOAK"}, {"PropManangerID", "SOAK_PROP"}, {"PropertyType", "静态属性"},
          {"PropertyName", "NEWP"}, {"PropertyUnit", "FRAC"}, {"DataType", "1"}},
         {}},
        {"ktCommandAddModelToView", {viewer, {"ModelID", "SOAK"}, display}, {}},
        {"ktCommandAddIJKSliceSC", {viewer, display, {"IJKSliceID", "S1"}}, {}},
        {"ktCommandSetIJKSliceSC",
         {viewer, {"SliceID", "S1"}},
         {{"ISlices", "{0,2}"}, {"JSlices", "{1}"}, {"KSlices", "{0,1}"}, {"ISlicesEnable", "true"},
          {"JSlicesEnable", "true"}, {"KSlicesEnable", "false"}, {"IJCombineType", "1"}, {"KCombineType", "0"},
          {"SurfaceVisible", "true"}, {"SurfaceTransparency", "0.250000"}, {"OutlineVisible", "true"},
          {"OutlineWidth", "2"}, {"OutlineSmooth", "true"}, {"OutlineJetter", "1"}, {"OutlineColor", "255"},
          {"CacheSize", "8"}, {"EnableAlternateObject", "false"}, {"EnableUsingNodeData", "true"}}},
        {"ktCommandVisObjSet", {viewer, {"VisObjID", "S1_Surface"}}, {{"Visible", "true"}, {"Colorpalette", rainbow}}},
        {"ktCommandAddIsosurface", {viewer, display, {"IsosurfaceID", "ISO1"}}, {}},
        {"ktCommandIsosurfaceSet", {viewer, {"IsosurfaceID", "ISO1"}}, {{"IsoLevel", "0.200000"}}},
        {"ktCommandAddIsovolume", {viewer, display, {"IsosurfaceID", "ISOV1"}}, {}},
        {"ktCommandIsovolumeSet", {viewer, {"IsosurfaceID", "ISOV1"}}, {{"IsoLevel", "{0.150000,0.250000}"}}},
        {"ktCommandAddRSlice", {viewer, display, {"RSliceID", "R1"}}, {}},
        {"ktCommandSetRSlice",
         {viewer, {"SliceID", "R1"}},
         {{"Thickness", "2.000000"}, {"RLine", "{0.000000,0.000000,300.000000,200.000000,500.000000,100.000000}"}}},
        {"ktCommandShowLegend", {viewer, display}, {{"EnableShow", "true"}}},
        {"ktCommandLegendSet",
         {viewer, {"LegendID", "SOAK_Legend"}},
         {{"Position", "{0.050000,0.100000,0.150000,0.600000}"}, {"TextColor", "0"}, {"Direction", "0"}}},
        {"ktCommandAddTitle", {viewer, display}, {}},
        {"ktCommandFontSet",
         {viewer, {"ObjectID", "SOAK_Title"}},
         {{"FontName", "Sans"}, {"FontStyle", "1"}, {"FontSize", "14"}, {"FontColor", "16711680"},
          {"EnableUnderLine", "false"}, {"EnableDropShadow", "true"}}},
        {"ktCommandShowAxis3D", {viewer, display}, {{"EnableShow", "true"}}},
        {"ktCommandModelGroupObjSet",
         {viewer, display},
         {{"ActivePropertyManagerIndex", "0"}, {"EnableExtents", "true"}, {"IJKExtents", "{0,3,0,3,0,1}"},
          {"EnableThreshold", "true"}, {"ActiveTime", "{2010,4,1}"}, {"CycleOn", "true"}, {"ReverseOn", "false"},
          {"Delay", "50"}, {"StepInto", "true"}, {"GotoEnd", ""}, {"GotoStart", ""}}},
        {"ktCommandThresholdSet",
         {viewer, display, {"PropertyName", "PORO"}, {"PropertyType", "静态属性"}},
         {{"AddThreshold", ""}, {"EnableThreshold", "true"}, {"ExclusiveThreshold", "false"},
          {"SetThreshold", "{0.050000,0.350000}"}}},
        {"ktCommandSelectProperty", {viewer, display}, {{"ActivePropName", "SWAT"}, {"ActivePropType", "动态属性"}}},
        {"ktCommandPropertyEdit",
         {viewer, display, {"SCResultType", "1"}},
         {{"PythonExpression", "NEWP_I = PORO_I * 2"}}},
        {"ktCommandAddWellSC", {viewer, display, {"WellObjID", "W"}}, {}},
        {"ktCommandWellGroupObjSet",
         {viewer, {"WellObjID", "W"}},
         {{"Visible", "true"}, {"EnableShowConnections", "true"}, {"EnableShowLabels", "true"},
          {"EnableShowWellStatus", "true"}, {"EnableShowProfile", "true"}, {"EnableShowTestProfile", "true"},
          {"HeightFactor", "1.500000"}, {"WidthFactor", "2.000000"}, {"LevelofDetails", "2"},
          {"TestProfileSurfTransparence", "0.300000"}, {"SimProfileSurfTransparence", "0.400000"}}},
        {"ktCommandWellGroupSCSet",
         {viewer, {"WellObjID", "W"}},
         {{"DisplayAllWells", "false"}, {"EnableSCResultType", "true"}, {"SCResultType", "1"},
          {"EnableWellStatusSC", "true"}, {"WellStatusSC", "{0,1}"}, {"EnableWellTypeSC", "true"},
          {"WellTypeSC", "{1,3}"}, {"EnableWellNameSC", "true"}, {"WellNameSC", "{P*,I0?}"}}},
        {"ktCommandWellProfileSet",
         {viewer, {"WellObjID", "W"}},
         {{"ProducePerfName", "COPR"}, {"InjectorPerfName", "CWIR"}, {"ProduceTestPerfName", "LIQUID"},
          {"InjectorTestPerfName", "INTAKE"}, {"ProfileAnagle", "30.000000"}, {"ProfileWidthFactor", "1.500000"},
          {"TestDateDelta", "31.000000"}}},
        {"ktCommandSingleWellProfileSet",
         {viewer, {"WellObjID", "W"}, {"WellName", twoWells}},
         {{"WellNickName", "{东,西}"}, {"Visible", "{true,false}"}, {"TestWellName", twoWells}}},
        {"ktCommandWellProfileCalcSet",
         {viewer, {"WellObjID", "W"}, {"PerfDynName", "COPR"}, {"PerfType", "0"}},
         {{"EnableDivide", "true"}}},
        {"ktCommandFreezeViewer", {viewer}, {{"Freeze", "true"}}},
        {"ktCommandViewerSet",
         {viewer},
         {{"TransformMode", "1"}, {"Lighting", "true"}, {"LightingBidirectional", "false"}, {"Perspective", "true"}}},
        {"ktCommandSetBackground",
         {viewer},
         {{"EnableSingleColorMode", "false"}, {"SingleColor", "16777215"}, {"FadeColor", "{0,255,8421504,16777215}"}}},
        {"ktCommandNormalize", {viewer}, {{"Factor", "1.500000"}, {"AutoNormalize", "true"}}},
        {"ktCommandRotateScale",
         {viewer},
         {{"RotateScaleCenter", "{10.000000,20.000000,0.000000}"}, {"Rotate", "{0.000000,15.000000,0.000000}"},
          {"Scale", "{1.000000,1.000000,3.000000}"}}},
        {"ktCommandNormalizeCenter", {viewer}, {{"Fit2Window", ""}}},
        {"ktCommandFreezeViewer", {viewer}, {{"Freeze", "false"}}},
        {"ktCommandDeleteVisObject", {viewer, {"VisObjID", "SOAK"}}, {}},
        {"ktCommandRemoveModel", {{"ModelID", "SOAK"}}, {}},
    };
}

struct RunResult {
    bool played = false;
    double seconds = 0;
    std::vector<std::pair<int, Memory>> samples;
    Memory before, end;
    size_t logDocumentBytes = 0;
    // Heap in use after playback, with the log released, less before it.
    double leftBehindBytes = 0;
    int errors = 0;
    std::vector<std::string> firstErrors;
};

// Replays `file` with a fresh command log at `log`; the log's adapter is
// released afterwards, which tells how much memory its document took and
// what playback left behind.
RunResult Replay(TestHost& host, const std::string& file, const std::string& log) {
    std::remove(log.c_str());
    AfxSetAdapter(host.Viewer(), AUptr<CXMLAdapter>(new CXMLAdapter(CXMLAdapter::MODE_APPEND, CString(log))));
    SamplingProgresser* progresser = new SamplingProgresser;
    CountingLoger* loger = new CountingLoger;
    AfxSetDefaultProgresser(AUptr<CProgresser>(progresser));
    AfxSetDefaultLoger(AUptr<CLoger>(loger));

    RunResult result;
    result.before = MeasureMemory();
    const auto start = std::chrono::steady_clock::now();
    result.played = AfxPlayCommandFile(CString(file));
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.end = MeasureMemory();
    result.samples = progresser->samples;
    result.errors = loger->errors;
    result.firstErrors = loger->firstErrors;

    AfxSetAdapter(host.Viewer(), AUptr<CXMLAdapter>());
    const Memory released = MeasureMemory();
    result.logDocumentBytes = result.end.heapBytes > released.heapBytes ? result.end.heapBytes - released.heapBytes : 0;
    result.leftBehindBytes = static_cast<double>(released.heapBytes) - static_cast<double>(result.before.heapBytes);
    AfxSetDefaultProgresser(AUptr<CProgresser>());
    AfxSetDefaultLoger(AUptr<CLoger>());
    return result;
}

// Every record of the command file is in the log, in order, field by field.
bool LogHoldsEveryCommand(const TestHost& host, const std::string& file, const std::string& log, int count) {
    AUptr<CRecordSet> played = host.ReadLog(file);
    AUptr<CRecordSet> logged = host.ReadLog(log);
    if (played.IsEmpty() || logged.IsEmpty()) {
        std::printf("  log check: cannot read %s\n", logged.IsEmpty() ? log.c_str() : file.c_str());
        return false;
    }
    if (logged->GetRecordSize() != count) {
        std::printf("  log check: %d records for %d commands\n", logged->GetRecordSize(), count);
        return false;
    }
    for (int r = 0; r < count; ++r) {
        AUptr<CRecord> a = played->GetRecord(r), b = logged->GetRecord(r);
        bool same = a->GetFieldColums() == b->GetFieldColums();
        for (int f = 0; same && f < a->GetFieldColums(); ++f) {
            CString valueA = a->GetFieldValue(f), valueB = b->GetFieldValue(f);
            same = a->GetFieldName(f) == b->GetFieldName(f) && valueA.Trim() == valueB.Trim();
        }
        if (!same) {
            std::printf("  log check: record %d (%s) differs\n", r, a->GetFieldValue(0).GetString());
            return false;
        }
    }
    return true;
}

void PrintRun(const char* title, const RunResult& run, int count) {
    std::printf("%s: %s, %d commands in %.1f s, %.0f commands/s\n", title, run.played ? "played" : "FAILED", count,
                run.seconds, count / run.seconds);
    for (const std::string& error : run.firstErrors) std::printf("  error: %s\n", error.c_str());
    std::printf("  %10s %10s %10s\n", "commands", "RSS MiB", "heap MiB");
    for (const auto& sample : run.samples)
        std::printf("  %10d %10.1f %10.1f\n", sample.first, sample.second.rssMiB, MiB(sample.second.heapBytes));
}

// Heap growth from the first sample after warm-up to the end, less the part
// of the log's document that the records of that stretch take.
double GrowthBeyondLogPerCommand(const RunResult& run, int count) {
    if (run.samples.size() < 3) return 0;
    const auto& from = run.samples[1];
    const auto& to = run.samples.back();
    const int commands = to.first - from.first;
    const double heap = static_cast<double>(to.second.heapBytes) - static_cast<double>(from.second.heapBytes);
    const double log = static_cast<double>(run.logDocumentBytes) * commands / count;
    return (heap - log) / commands;
}

}  // namespace

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv,
                   "Usage: bench_soak [COMMANDS]   or   bench_soak --write FILE\n"
                   "Replays COMMANDS (default 100000, at least 30000) commands of every kind against as many of "
                   "one cheap command; reports the rate and the memory, and checks the log.\n--write FILE writes one cycle of "
                   "the commands to FILE and runs nothing.\n"))
        return 0;
    // --write FILE: one cycle of the mix as a command file, nothing run
    // (the tests check its pair names against the tables).
    const bool writeOnly = argc == 3 && std::string(argv[1]) == "--write";
    const int count = writeOnly ? 3 * kSampleEvery : argc > 1 ? std::atoi(argv[1]) : 100000;
    if (count < 3 * kSampleEvery) {
        std::fprintf(stderr, "usage: bench_soak [COMMANDS >= %d]\n", 3 * kSampleEvery);
        return 2;
    }

    ktModelManager store;
    TestHost host({"View1"}, &store);
    const SampleOptions options = SampleOptions().Cells(6, 5, 3).Steps(3).Wells(4);
    std::string error;
    if (!WriteSample(host.dir.File("sample"), options, error)) {
        std::fprintf(stderr, "cannot write the sample: %s\n", error.c_str());
        return 1;
    }
    const SampleFiles files = GetSampleFiles(host.dir.File("sample"));
    const std::vector<std::string> wells = WellNames(files.recurrent);
    if (wells.size() < 2) {
        std::fprintf(stderr, "the sample has fewer than two wells\n");
        return 1;
    }

    const std::vector<CommandSpec> mix = MixCycle(files, wells);
    if (writeOnly) {
        WriteCommandFile(argv[2], mix, static_cast<int>(mix.size()));
        return 0;
    }
    std::set<std::string> covered;
    for (const CommandSpec& c : mix) covered.insert(c.className);
    const CStringArray registered = ktCommand::GetRegisteredClassNames();
    bool allKinds = true;
    for (int i = 0; i < registered.GetSize(); ++i)
        if (!covered.count(registered[i].str())) {
            std::fprintf(stderr, "the soak has no command of the registered kind %s\n", registered[i].GetString());
            allKinds = false;
        }
    if (!allKinds) return 1;

    const std::vector<CommandSpec> cheap = {{"ktCommandViewerSet", {{"ViewerID", "View1"}}, {{"Lighting", "true"}}}};
    const std::string mixFile = host.dir.File("soak.xml"), cheapFile = host.dir.File("baseline.xml");
    WriteCommandFile(mixFile, mix, count);
    WriteCommandFile(cheapFile, cheap, count);
    const std::string mixLog = host.LogFile("soak"), cheapLog = host.LogFile("baseline");

    std::printf("soak: %d commands, cycles of %zu covering all %d registered kinds; sample %dx%dx%d, %d steps, "
                "%d wells; logs in %s\n",
                count, mix.size(), registered.GetSize(), options.nx, options.ny, options.nz, options.steps,
                options.wells, host.dir.path.string().c_str());

    // The baseline first, then two runs of the mix as long as the measured
    // one: they start what is started once per process (the calculator's
    // interpreter) and bring what keeps a high-water mark (the interpreter's
    // and the allocator's free lists, sized by what a run holds at once) to
    // its size; on this machine the first two runs leave some of that
    // behind, later ones nothing. What the measured run leaves behind is then
    // its own; a leak would show on every run. Whole cycles, so that the
    // measured run starts from the same state.
    const RunResult baseline = Replay(host, cheapFile, cheapLog);
    const bool baselineLog = baseline.played && LogHoldsEveryCommand(host, cheapFile, cheapLog, count);
    const int warmCount = static_cast<int>((count + mix.size() - 1) / mix.size() * mix.size());
    const std::string warmFile = host.dir.File("warm-up.xml");
    WriteCommandFile(warmFile, mix, warmCount);
    std::vector<double> warmLeft;
    for (int run = 0; run < 2; ++run) {
        const RunResult warm = Replay(host, warmFile, host.LogFile("warm-up"));
        if (!warm.played) {
            PrintRun("warm-up", warm, warmCount);
            return 1;
        }
        warmLeft.push_back(warm.leftBehindBytes);
    }
    const RunResult soak = Replay(host, mixFile, mixLog);
    const bool soakLog = soak.played && LogHoldsEveryCommand(host, mixFile, mixLog, count);

    PrintRun("baseline (ktCommandViewerSet)", baseline, count);
    PrintRun("mix", soak, count);
    std::printf("mix / baseline time per command: %.2f\n", (soak.seconds / count) / (baseline.seconds / count));

    // Flat: what a run leaves behind once playback has released its
    // commands and the log is released. During playback the heap also holds
    // what the commands keep until they are destroyed (a calculator command
    // keeps its Python session), reported as growth beyond the log.
    bool flat = true;
    for (const auto* run : {&baseline, &soak}) {
        const double beyond = GrowthBeyondLogPerCommand(*run, count);
        const auto& from = run->samples.size() > 1 ? run->samples[1] : run->samples.front();
        const double rss = run->samples.back().second.rssMiB - from.second.rssMiB;
        const double left = run->leftBehindBytes / count;
        std::printf("%s memory from command %d to the end: RSS %+.1f MiB, heap %+.1f MiB, of which the log's "
                    "document %.1f MiB (%.0f bytes per record); beyond the log %+.1f bytes per command; left behind "
                    "after playback %+.3f MiB (%+.2f bytes per command)\n",
                    run == &soak ? "mix" : "baseline", from.first, rss,
                    MiB(static_cast<double>(run->samples.back().second.heapBytes) -
                        static_cast<double>(from.second.heapBytes)),
                    MiB(static_cast<double>(run->logDocumentBytes)),
                    static_cast<double>(run->logDocumentBytes) / count, beyond, MiB(run->leftBehindBytes), left);
        flat = flat && run->leftBehindBytes < kFlatSlackBytes + kFlatBytesPerCommand * count;
    }
    std::printf("mix warm-up runs (%d commands each) left behind %+.3f and %+.3f MiB\n", warmCount, MiB(warmLeft[0]),
                MiB(warmLeft[1]));
    std::printf("command logs hold every executed command: baseline %s, mix %s\n", baselineLog ? "yes" : "NO",
                soakLog ? "yes" : "NO");
    std::printf("memory flat (each run leaves behind less than %.2f MiB): %s\n",
                MiB(kFlatSlackBytes + kFlatBytesPerCommand * count), flat ? "yes" : "NO");
    return baseline.played && soak.played && baselineLog && soakLog && flat ? 0 : 1;
}
