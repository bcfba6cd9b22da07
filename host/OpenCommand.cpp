// `dovazodo open CASE [options]`: a simulator case on screen in one step. It
// writes a command file that imports the case's grid, static and recurrent
// results and wells and shows them (the active property at the last step,
// legend, wells with labels, axes) and a plot of the field's rates and
// pressure when the run has them, runs it on a headless host and leaves
// the command file and its log for the user to extend.
#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FileSafety.h"
#include "HeadlessHost.h"
#include "Renderer.h"
#include "SampleGenerator.h"
#include "Subcommand.h"
#include "XmlLogFile.h"
#include "ktCommand.h"
#include "razu.h"

namespace fs = std::filesystem;

namespace {

struct OpenOptions {
    std::vector<std::string> files;
    std::string out = ".", snapshot, statePath;
    int width = 1024, height = 768;
    bool rewrite = false;
    bool quiet = false;
    StoreStateOptions state;
};

// The files of one case, found beside the file named on the command line.
struct CaseFiles {
    std::string name;     // the base name, the model's ID
    std::string grid;     // CASE.EGRID, CASE.GRDECL, or CASE.INIT without either
    std::string restart;  // CASE.UNRST or the first of CASE.X0000 ...; empty without
    bool grdecl = false;
};

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The file `stem` + "." + `extension` in the folder, in any mix of case
// (the exact spelling first); empty when none.
std::string Sibling(const fs::path& folder, const std::string& stem, const std::string& extension) {
    const fs::path exact = folder / (stem + "." + extension);
    std::error_code ec;
    if (fs::is_regular_file(exact, ec)) return exact.string();
    const std::string wanted = Upper(stem + "." + extension);
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (Upper(entry.path().filename().string()) == wanted && entry.is_regular_file(ec)) return entry.path().string();
    return std::string();
}

// The first file of a restart series CASE.X0000, CASE.X0001, ... (any case;
// formatted: CASE.F0000, ...).
std::string FirstOfSeries(const fs::path& folder, const std::string& stem, bool formatted) {
    std::string first;
    int lowest = 10000;
    std::error_code ec;
    const std::string prefix = Upper(stem) + (formatted ? ".F" : ".X");
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = Upper(entry.path().filename().string());
        if (name.size() != prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = name.substr(prefix.size());
        if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
        const int number = std::stoi(digits);
        if (number < lowest && entry.is_regular_file(ec)) lowest = number, first = entry.path().string();
    }
    return first;
}

// Text that a pair value cannot carry: a pair is cut at its first "|", and
// the command file's lines at control characters.
bool Writable(const std::string& text) {
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return c == '|' || static_cast<unsigned char>(c) < 0x20; });
}

bool FindCase(const std::string& file, CaseFiles& out, std::string& problem) {
    const fs::path path = fs::absolute(fs::path(file)).lexically_normal();
    const std::string given = Upper(path.extension().string());
    // A case with formatted output has the same files, an F before each
    // extension.
    const bool formatted = given == ".FEGRID" || given == ".FINIT" || given == ".FUNRST";
    const std::string f = formatted ? "F" : "";
    const std::string extension = formatted ? "." + given.substr(2) : given;
    if (extension != ".EGRID" && extension != ".INIT" && extension != ".UNRST" && extension != ".GRDECL") {
        problem = file + ": needs a .EGRID, .INIT, .UNRST or .GRDECL file (formatted: .FEGRID, .FINIT, .FUNRST)";
        return false;
    }
    const fs::path folder = path.parent_path();
    // The files are found by the stem as it is; the names made from it are
    // trimmed, as playback trims every pair value (" LEAD " would show as
    // "LEAD" and its legend, " LEAD _Legend", not be found).
    const std::string stem = path.stem().string();
    const size_t first = stem.find_first_not_of(' '), last = stem.find_last_not_of(' ');
    if (first == std::string::npos) {
        problem = file + ": a case name of blanks alone cannot name a model";
        return false;
    }
    out.name = stem.substr(first, last - first + 1);
    if (extension == ".EGRID" || extension == ".GRDECL") {
        out.grid = path.string();
    } else {
        out.grid = Sibling(folder, stem, f + "EGRID");
        if (out.grid.empty() && !formatted) out.grid = Sibling(folder, stem, "GRDECL");
        // The grid import finds the grid beside an init file and says so
        // when there is none.
        if (out.grid.empty() && extension == ".INIT") out.grid = path.string();
        if (out.grid.empty()) {
            problem = formatted ? file + ": no grid file " + stem + ".FEGRID beside it"
                                : file + ": no grid file " + stem + ".EGRID or " + stem + ".GRDECL beside it";
            return false;
        }
    }
    out.grdecl = Upper(fs::path(out.grid).extension().string()) == ".GRDECL";
    out.restart = extension == ".UNRST" ? path.string() : Sibling(folder, stem, f + "UNRST");
    if (out.restart.empty()) out.restart = FirstOfSeries(folder, stem, formatted);
    if (!Writable(out.name) || !Writable(out.grid) || !Writable(out.restart)) {
        problem = file + ": a path with \"|\" or control characters cannot be written into a command file";
        return false;
    }
    // Refused before anything is imported: the command file could not hold it.
    for (const std::string* path : {&out.grid, &out.restart})
        if (!IsCommandFileText(*path)) {
            std::string shown;
            for (unsigned char ch : *path)
                shown += ch < 0x80 ? std::string(1, static_cast<char>(ch)) : FormatString("\\x%02X", ch).str();
            problem = shown + ": the path is not UTF-8 text, which a command file cannot hold";
            return false;
        }
    return true;
}

const char* const kViewer = "View1";
const char* const kStaticType = "静态属性";
const char* const kRecurrentType = "动态属性";

std::vector<CommandRecord> ImportCommands(const CaseFiles& c) {
    const std::string vendor = c.grdecl ? "GRDECL" : "BINARY";
    std::vector<CommandRecord> out;
    out.push_back({"ktCommandImportGridInit",
                   {{"Vendor", vendor},
                    {"PathName", c.grid},
                    {"ModelID", c.name},
                    {"PropManangerID", c.name + "_PROP"},
                    {"WellManagerID", c.name + "_WELL"},
                    {"IsImportInitProp", "true"}},
                   {}});
    if (!c.restart.empty())
        out.push_back({"ktCommandImportRecurWell",
                       {{"Vendor", "BINARY"},
                        {"PathName", c.restart},
                        {"ModelID", c.name},
                        {"PropManangerID", c.name + "_PROP"},
                        {"WellManagerID", c.name + "_WELL"}},
                       {}});
    return out;
}

// The first of `preferred` that is among `names`, else the first name.
std::string Pick(const std::vector<std::string>& names, std::initializer_list<const char*> preferred) {
    for (const char* p : preferred)
        if (std::find(names.begin(), names.end(), p) != names.end()) return p;
    return names.empty() ? std::string() : names.front();
}

// The display of the imported model, chosen from what the import brought:
// coloured by the oil saturation (or pressure, or the first recurrent
// property) at the last step, or by porosity without steps; wells with
// labels where there are any; the layers stretched so that the reservoir
// is about half as high as it is wide, seen from the south-west.
std::vector<CommandRecord> DisplayCommands(const ktModel& model, const std::string& id) {
    auto viewer = [](std::vector<std::pair<std::string, std::string>> ids) {
        ids.insert(ids.begin(), {"ViewerID", kViewer});
        return ids;
    };
    std::vector<CommandRecord> out;
    out.push_back({"ktCommandAddModelToView", viewer({{"ModelID", id}, {"ModelGroupObjID", id}}), {}});
    out.push_back({"ktCommandViewerSet", viewer({}), {{"Lighting", "true"}, {"LightingBidirectional", "true"}}});
    out.push_back({"ktCommandSetBackground", viewer({}),
                   {{"EnableSingleColorMode", "false"}, {"FadeColor", "{1976900,1976900,7307161,7307161}"}}});

    AUptr<ktPropertyManager> manager = model.GetPropertyManagerCount() > 0 ? model.GetPropertyManager(0) : nullptr;
    const bool recurrent = manager && manager->GetTotalTimeSteps() > 0;
    std::vector<std::string> names;
    if (recurrent) {
        AUptr<CStringArray> recur = manager->GetRecurPropertyNameCollection();
        for (int n = 0; recur && n < recur->GetSize(); ++n) names.push_back((*recur)[n].str());
    } else if (manager && manager->GetInitPropertyCollection()) {
        AUptr<ktPropertyCollection> init = manager->GetInitPropertyCollection();
        for (int n = 0; n < init->GetPropertyCount(); ++n) names.push_back(init->GetPropertyAt(n)->GetName().str());
    }
    const std::string property =
        recurrent ? Pick(names, {"SOIL", "PRESSURE", "SWAT"}) : Pick(names, {"PORO", "PERMX", "NTG"});
    if (!property.empty()) {
        out.push_back({"ktCommandSelectProperty", viewer({{"ModelGroupObjID", id}}),
                       {{"ActivePropName", property}, {"ActivePropType", recurrent ? kRecurrentType : kStaticType}}});
        out.push_back({"ktCommandShowLegend", viewer({{"ModelGroupObjID", id}}), {{"EnableShow", "true"}}});
        out.push_back({"ktCommandLegendSet", viewer({{"LegendID", id + "_Legend"}}),
                       {{"Position", "{0.78,0.2,0.82,0.8}"}, {"TextColor", "16777215"}, {"Direction", "0"}}});
    }
    if (recurrent) out.push_back({"ktCommandModelGroupObjSet", viewer({{"ModelGroupObjID", id}}), {{"GotoEnd", ""}}});

    AUptr<ktWellManager> wells = model.GetWellManagerCount() > 0 ? model.GetWellManager(0) : nullptr;
    bool anyWell = false;
    for (int n = 0; wells && n < wells->GetWellCollectionCount(); ++n)
        anyWell = anyWell || wells->GetWellCollectionAt(n)->GetTotalWells() > 0;
    if (recurrent && anyWell) {
        out.push_back({"ktCommandAddWellSC", viewer({{"ModelGroupObjID", id}, {"WellObjID", id + "_WELLS"}}), {}});
        out.push_back({"ktCommandWellGroupObjSet", viewer({{"WellObjID", id + "_WELLS"}}),
                       {{"Visible", "true"},
                        {"EnableShowLabels", "true"},
                        {"EnableShowWellStatus", "true"},
                        {"EnableShowConnections", "true"}}});
    }
    out.push_back({"ktCommandShowAxis3D", viewer({{"ModelGroupObjID", id}}), {{"EnableShow", "true"}}});

    float box[2][3];
    model.GetGrid()->GetCoordsMinMax(box);
    const double wide = std::max(box[1][0] - box[0][0], box[1][1] - box[0][1]), high = box[1][2] - box[0][2];
    double stretch = high > 0 && wide > 0 ? std::round(wide / high / 2.0) : 1.0;
    stretch = std::min(50.0, std::max(1.0, stretch));
    out.push_back({"ktCommandNormalizeCenter", viewer({}), {{"RNC", ""}, {"Fit2Window", ""}}});
    out.push_back({"ktCommandRotateScale", viewer({}),
                   {{"Scale", "{1.000000,1.000000," + std::to_string(stretch) + "}"},
                    {"Rotate", "{-60.000000,0.000000,30.000000}"},
                    {"RotateScaleCenter", "{0.000000,0.000000,0.000000}"}}});
    out.push_back({"ktCommandNormalize", viewer({}), {{"Factor", "0.800000"}, {"AutoNormalize", "true"}}});
    return out;
}

// The field's oil, water and gas rates and its average pressure over time,
// of the vectors the cases' summaries have, the time cursor on the first
// case's display; nothing when no run wrote any of them. One case: one plot
// "Field", the rates on the left (logarithmic: gas rates are a hundred
// times the others), the pressure on the right. Several: a plot per vector
// with a curve of every case that has it.
std::vector<CommandRecord> PlotCommands(const std::vector<AUptr<ktModel>>& models, const std::vector<std::string>& ids) {
    std::vector<CommandRecord> out;
    struct Curve {
        const char* vector;
        int colour;
        int axis;
    };
    const Curve curves[] = {{"FOPR", 0x2CA02C, 0}, {"FWPR", 0x1F77B4, 0}, {"FGPR", 0xD62728, 0}, {"FPR", 0x000000, 1}};
    const bool several = models.size() > 1;
    std::vector<std::string> made;
    auto plot = [&](const std::string& name, const std::string& title) {
        if (std::find(made.begin(), made.end(), name) != made.end()) return;
        made.push_back(name);
        out.push_back({"ktCommandAddPlot", {{"PlotID", name}}, {{"Title", title}}});
        out.push_back({"ktCommandPlotSet", {{"PlotID", name}},
                       {{"FollowDisplay", "{" + std::string(kViewer) + "," + ids.front() + "}"}}});
    };
    bool rates = false;
    for (const Curve& c : curves) {
        for (size_t m = 0; m < models.size(); ++m) {
            AUptr<ktSummary> summary = models[m]->GetSummary();
            if (!summary || summary->FindVector(c.vector) < 0) continue;
            const std::string name = several ? c.vector : "Field";
            plot(name, several ? std::string(c.vector) : ids.front() + " field");
            rates = rates || c.axis == 0;
            std::vector<std::pair<std::string, std::string>> style = {{"LineWidth", "2.000000"}};
            if (!several)
                style.insert(style.end(), {{"Color", std::to_string(c.colour)},
                                           {"Axis", std::to_string(c.axis)},
                                           {"LineStyle", c.axis == 1 ? "1" : "0"}});
            out.push_back({"ktCommandAddPlotCurve",
                           {{"PlotID", name}, {"CurveID", several ? ids[m] : c.vector}, {"ModelID", ids[m]},
                            {"Vector", c.vector}},
                           style});
        }
    }
    if (!several && rates)
        out.push_back({"ktCommandPlotAxisSet", {{"PlotID", "Field"}, {"AxisID", "Left"}}, {{"Logarithmic", "true"}}});
    return out;
}

// Runs the records in order as playback does (on the viewer of the active
// view), up to the first that fails; returns how many ran.
size_t RunCommands(const std::vector<CommandRecord>& records) {
    ktCommand::ExecuteOnActiveMasterView(true);
    size_t done = 0;
    for (const CommandRecord& r : records) {
        ktProp ids, props;
        for (const auto& p : r.ids) ids.AddPair(CString(p.first), CString(p.second));
        for (const auto& p : r.props) props.AddPair(CString(p.first), CString(p.second));
        AUptr<ktCommand> command = ktCommand::CreateCommand(CString(r.name), ids, props);
        if (command.IsEmpty() || !command->Execute(true)) break;
        ++done;
    }
    return done;
}

// The log of an earlier run is kept aside as CASE-log.N.xml (the first
// free N), so that CASE-log.xml holds this run alone: a log of two runs
// would import the case twice and show it twice in one viewer, which does
// not replay. Only a log that no session is writing is moved: its lock is
// taken first and kept in `held` until this session holds its new log, so
// a second `open` of the same case stops here, naming the holder, before
// anything runs. `kept` is the name it was kept as ("" when there was none).
bool KeepEarlierLog(const std::string& log, std::shared_ptr<CXMLLogFile>& held, std::string& kept,
                    std::string& problem) {
    std::error_code ec;
    if (fs::symlink_status(log, ec).type() == fs::file_type::not_found) return true;
    CString why;
    if (!CXMLLogFile::LockWithoutReading(CString(log), held, why)) {
        problem = "cannot write the command log " + log + ": " + why.str();
        return false;
    }
    const std::string base = log.substr(0, log.size() - 4);  // without ".xml"
    for (int n = 1; n < 100000; ++n) {
        kept = base + "." + std::to_string(n) + ".xml";
        if (::renameat2(AT_FDCWD, log.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0) return true;
        if (errno != EEXIST) break;
    }
    // Another session moved it aside first (it went between the looks):
    // nothing is left to keep.
    if (errno == ENOENT && !held) {
        kept.clear();
        return true;
    }
    problem = "cannot keep the earlier log " + log + " aside: " + std::strerror(errno);
    kept.clear();
    return false;
}

int Open(const CLI::App& command, const OpenOptions& o) {
    std::vector<CaseFiles> cases;
    std::vector<std::string> ids;
    std::string problem, name, paths;
    for (const std::string& file : o.files) {
        CaseFiles c;
        if (!FindCase(file, c, problem)) return UsageError(command, problem);
        // Each case is a model of its own, named by its base name; the
        // realisations of a study often share it, so a name taken already
        // gets the case's folder in front (real-1_CASE).
        if (std::find(ids.begin(), ids.end(), c.name) != ids.end())
            c.name = fs::absolute(fs::path(file)).lexically_normal().parent_path().filename().string() + "_" + c.name;
        if (std::find(ids.begin(), ids.end(), c.name) != ids.end() || !Writable(c.name))
            return UsageError(command, file + ": a second case named " + c.name);
        ids.push_back(c.name);
        name += (name.empty() ? "" : "+") + c.name;
        paths += c.grid + c.restart;
        cases.push_back(c);
    }
    const std::string clash = StandardOutputClash({{"--state", &o.statePath}, {"--snapshot", &o.snapshot}});
    if (!clash.empty()) return UsageError(command, clash);
    const fs::path dir = fs::absolute(fs::path(o.out));
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "dovazodo: cannot create %s: %s\n", dir.string().c_str(), ec.message().c_str());
        return kExitFailure;
    }
    const std::string commandFile = (dir / (name + ".xml")).string();
    const std::string logFile = (dir / (name + "-log.xml")).string();
    // A command file may run Python: one that someone else may have
    // written (planted in a shared folder, say) is not played.
    const bool existing = fs::symlink_status(commandFile, ec).type() != fs::file_type::not_found;
    if (existing && !o.rewrite && !IsSafeToRun(commandFile, problem)) {
        std::fprintf(stderr,
                     "dovazodo: %s is not played: %s, so someone else may have written it; look at what it holds, "
                     "or write it anew with --rewrite\n",
                     commandFile.c_str(), problem.c_str());
        return kExitFailure;
    }
    HostOptions hostOptions;
    hostOptions.logFile = logFile;
    hostOptions.quiet = o.quiet;
    HeadlessHost host(hostOptions);
    if (!host.Start(problem)) return UsageError(command, problem);
    // The earlier log is moved aside and the new one made and held from
    // before the first command to the end, as play holds its log; the two
    // steps follow each other closely, so that another session rarely
    // finds the name free between them.
    std::string keptLog;
    std::shared_ptr<CXMLLogFile> earlierLog;
    const auto keepEarlier = [&](std::string& why) { return KeepEarlierLog(logFile, earlierLog, keptLog, why); };
    if (!host.HoldNewActiveLog(keepEarlier, problem)) {
        std::fprintf(stderr, "dovazodo: %s\n", problem.c_str());
        return kExitFailure;
    }
    earlierLog.reset();
    if (!keptLog.empty() && !o.quiet)
        std::fprintf(stderr, "info: the log of the earlier run is kept as %s\n", keptLog.c_str());

    bool ok, imported = true;
    if (existing && !o.rewrite) {
        // The user's own version of the file, perhaps extended: played, never
        // written over.
        if (!o.quiet) std::fprintf(stderr, "info: %s exists: played as it is (--rewrite writes it anew)\n", commandFile.c_str());
        {
            StdoutToStderr aside(IsStandardOutput(o.statePath) || IsStandardOutput(o.snapshot));
            ok = AfxPlayCommandFile(CString(commandFile));
        }
        imported = ok || host.GetModelManager()->GetModelCount() > 0;
    } else {
        std::vector<CommandRecord> records;
        for (const CaseFiles& c : cases) {
            const std::vector<CommandRecord> imports = ImportCommands(c);
            records.insert(records.end(), imports.begin(), imports.end());
        }
        ok = imported = RunCommands(records) == records.size();
        std::vector<AUptr<ktModel>> models;
        for (const std::string& id : ids)
            if (ok) models.push_back(host.GetModelManager()->Find(CString(id)));
        // The first case is shown in 3-D; the plots compare them all.
        if (ok && models.front()) {
            const std::vector<CommandRecord> display = DisplayCommands(*models.front(), ids.front());
            ok = RunCommands(display) == display.size();
            records.insert(records.end(), display.begin(), display.end());
            const std::vector<CommandRecord> plots = ok ? PlotCommands(models, ids) : std::vector<CommandRecord>();
            ok = RunCommands(plots) == plots.size();
            records.insert(records.end(), plots.begin(), plots.end());
        }
        // Written also when a command failed, so that it can be mended.
        if (!WriteCommandFile(commandFile, records, paths, problem)) {
            std::fprintf(stderr, "dovazodo: %s\n", problem.c_str());
            return kExitFailure;
        }
    }
    if (!o.statePath.empty() && !WriteStateFile(host, o.statePath, o.state)) {
        std::fprintf(stderr, "dovazodo: cannot write %s\n", o.statePath.c_str());
        return kExitFailure;
    }
    std::string error;
    // A picture of a case whose import failed would show nothing, as if
    // the case were empty: none is written.
    if (!o.snapshot.empty() && !imported)
        std::fprintf(stderr, "dovazodo: no picture written to %s: the import of %s failed\n", o.snapshot.c_str(),
                     o.files.front().c_str());
    else if (!o.snapshot.empty() && !WriteSnapshot(host.GetActiveViewer(), o.snapshot, o.width, o.height, error)) {
        std::fprintf(stderr, "dovazodo: snapshot %s: %s\n", o.snapshot.c_str(), error.c_str());
        return kExitFailure;
    }
    // The paths are the result, unless standard output carries the state or
    // the picture.
    std::FILE* result = IsStandardOutput(o.statePath) || IsStandardOutput(o.snapshot) ? stderr : stdout;
    std::fprintf(result, "command file: %s\nlog: %s\n", commandFile.c_str(), logFile.c_str());
    return ok ? kExitSuccess : kExitFailure;
}

}  // namespace

Subcommand AddOpenCommand(CLI::App& app) {
    CLI::App* open = app.add_subcommand(
        "open", "Shows a simulator case: writes DIR/CASE.xml that imports and shows it, runs it, keeps it and its log.");
    open->footer(
        "CASE is a .EGRID, .INIT, .UNRST or .GRDECL file (or, formatted, .FEGRID, .FINIT or .FUNRST); the case's other files are found beside it by its base "
        "name in any case. Several cases are imported as models of their own: the first is shown, the plots show a "
        "curve of each. The command file is named after the cases (DIR/A+B.xml). An existing DIR/CASE.xml is played as it is, when no one else can have written it, unless "
        "--rewrite is given. Exit status: 0 "
        "when every command ran, 1 when one failed or a file could not be written, 2 on bad usage.");
    auto o = std::make_shared<OpenOptions>();
    open->add_option("CASE", o->files,
                     "the case's grid, init, restart or GRDECL file; several cases are compared in the plots")
        ->required()
        ->check(CLI::ExistingFile)
        ->type_name("");
    open->add_option("--out", o->out, "the folder for the command file and its log (default: the current folder)")
        ->type_name("DIR");
    open->add_flag("--rewrite", o->rewrite, "write DIR/CASE.xml anew even when it exists");
    open->add_option("--snapshot", o->snapshot, "draw the viewer into a PNG picture at the end (- for standard output)")
        ->type_name("OUT.png");
    CLI::Option* state =
        open->add_option("--state", o->statePath, "write the final scene and model store as JSON (- for standard output)")
            ->type_name("OUT.json");
    open->add_flag("--state-vectors", o->state.summaryVectors,
                   "list every summary vector of each case (key and unit) in the state, beside their count")
        ->needs(state);
    open->add_flag("-q,--quiet", o->quiet, "no information messages and no progress; warnings and errors still");
    const std::string sizeProblem = "needs WxH, each side 1 to " + std::to_string(CViewerRenderer::kMaxSize);
    open->add_option_function<std::string>(
            "--size",
            [o, sizeProblem](const std::string& text) {
                if (!ParsePictureSize(text, o->width, o->height)) throw CLI::ValidationError("--size", sizeProblem);
            },
            "size of the picture in pixels (default: 1024x768)")
        ->type_name("WxH");
    return {open, [open, o] { return Open(*open, *o); }};
}
