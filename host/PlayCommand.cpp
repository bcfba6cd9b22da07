// `dovazodo play FILE [options]`: replays a command file on a headless host,
// then writes the state and pictures asked for.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "AVS3D.h"
#include "EmbedPython.h"
#include "HeadlessHost.h"
#include "PlotObj.h"
#include "Renderer.h"
#include "Subcommand.h"
#include "TempFiles.h"
#include "ktCommand.h"
#include "ktCommandReference.h"

// Replays a command file on a headless host and turns what playback leaves behind into a JSON
// state and PNG pictures. AddPlayCommand binds the command line to one shared PlayOptions, and
// Play then checks the options, starts the host, takes hold of a log, plays the file and writes
// the results in that order. An output path of "-" means standard output, which can hold just one
// result, so StandardOutputClash refuses two and StdoutToStderr moves playback's own printing to
// standard error. Failures are reported on standard error and end in the exit status.
bool WriteStateFile(const HeadlessHost& host, const std::string& path, const StoreStateOptions& options) {
    nlohmann::json state;
    host.WriteState(state, options);
    state["version"] = DOVAZODO_VERSION;
    const std::string text = state.dump(2) + "\n";
    // The flush is part of the test: fwrite may only have filled stdio's buffer, and a full disk
    // or closed pipe can first show when it is emptied.
    if (IsStandardOutput(path)) return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out);
}

namespace {

// Writes the picture `draw` makes into `path`, or to standard output for "-".
bool WritePicture(const std::function<bool(const std::string&, std::string&)>& draw, const std::string& path,
                  std::string& error) {
    if (!IsStandardOutput(path)) return draw(path, error);
    // The PNG writer writes files: the picture goes through a private
    // temporary file, copied to standard output whole.
    AfxTempFile scratch("dovazodo-snapshot-");
    if (scratch.Path().empty()) {
        error = "cannot make a temporary file";
        return false;
    }
    // Nothing has reached standard output yet, so a drawing that fails leaves it empty rather than
    // holding part of a picture.
    if (!draw(scratch.Path(), error)) return false;
    std::ifstream in(scratch.Path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened has its fail bit set without end-of-file, so both tests are
    // false and the read counts as failed. After a whole read the stream is still good.
    if (!in.good() && !in.eof()) {
        error = "cannot read back " + scratch.Path();
        return false;
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
        error = "cannot write to standard output";
        return false;
    }
    return true;
}

}  // namespace

// The lambda holds references to this call's arguments, which is sound because WritePicture runs
// it before returning and does not keep it. It draws to the path WritePicture hands it, which is
// the temporary file when `path` is "-".
bool WriteSnapshot(IViewer* viewer, const std::string& path, int width, int height, std::string& error) {
    return WritePicture([&](const std::string& to, std::string& why) { return RenderViewerToPng(viewer, to, width, height, why); },
                        path, error);
}

bool WritePlotSnapshot(IPlot* plot, const std::string& path, int width, int height, std::string& error) {
    return WritePicture([&](const std::string& to, std::string& why) { return RenderPlotToPng(plot, to, width, height, why); },
                        path, error);
}

StdoutToStderr::StdoutToStderr(bool active) {
    if (!active) return;
    // Text already buffered belongs to the real standard output; left in the buffer, it would come
    // out on standard error after the switch.
    std::fflush(stdout);
    m_saved = ::dup(STDOUT_FILENO);
    if (m_saved >= 0) ::dup2(STDERR_FILENO, STDOUT_FILENO);
}

// Restores the descriptor saved by the constructor, or does nothing when none was saved. Both
// flushes have to come before dup2, or the text they hold would land in the restored standard
// output, mixed with the result written there next.
StdoutToStderr::~StdoutToStderr() {
    if (m_saved < 0) return;
    // What Python and C's stdio still hold was written while standard
    // output was standard error, and goes there.
    EmbedPython::FlushStandardStreams();
    std::fflush(stdout);
    ::dup2(m_saved, STDOUT_FILENO);
    ::close(m_saved);
}

// Returns an empty string when at most one of the named outputs goes to standard output, otherwise
// a message for the user. With both options set to "-" it reads "--state and --snapshot cannot
// both be - ...": `count` is 0 at the first name, so " and " goes only before later ones.
std::string StandardOutputClash(std::initializer_list<std::pair<const char*, const std::string*>> outputs) {
    std::string names;
    int count = 0;
    for (const auto& output : outputs)
        if (IsStandardOutput(*output.second)) names += (count++ ? " and " : "") + std::string(output.first);
    return count > 1 ? names + " cannot both be - (standard output holds one result)" : std::string();
}

// "WxH" with both sides 1 to the renderer's largest size.
bool ParsePictureSize(const std::string& text, int& width, int& height) {
    const size_t x = text.find_first_of("xX");
    // Both sides must have text: "x768" stops at x == 0, and "1024x" at x + 1 == 5, the size of
    // the text.
    if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
    const std::string w = text.substr(0, x), h = text.substr(x + 1);
    // At most five digits keeps std::stoi from overflowing or throwing. A second "x" fails here
    // too: "1x2x3" splits into "1" and "2x3", which is not all digits.
    auto digits = [](const std::string& s) { return s.size() <= 5 && s.find_first_not_of("0123456789") == std::string::npos; };
    if (!digits(w) || !digits(h)) return false;
    // Both outputs are set before the range test, so after a false return they may hold sizes out
    // of range and must not be used.
    width = std::stoi(w);
    height = std::stoi(h);
    return width >= 1 && height >= 1 && width <= CViewerRenderer::kMaxSize && height <= CViewerRenderer::kMaxSize;
}

namespace {

// What the command line fills in. An empty path or name means the option was not given. The
// default size is repeated in the help text of --size, so change the two together.
struct PlayOptions {
    HostOptions host;
    std::string file, statePath, testModePath, snapshot, snapshotDir, snapshotOf;
    int width = 1024, height = 768;
    bool check = false;
    StoreStateOptions state;
};

// --check: the faults playback would stop at, as playback reports them, or
// else the pair names of the file that no command's table knows (typos that
// playback would ignore), one per line; nothing runs.
int Check(const PlayOptions& o) {
    std::vector<ktUnknownPair> unknown;
    std::string error;
    if (!CheckCommandFile(CString(o.file), unknown, error)) {
        // Prints each line of the error with its own prefix. For "a\nb", `end` is 1 and `at` moves
        // to 2, then `end` is capped at the size 3 and `at` becomes 4, ending the loop. A final
        // newline adds no empty line.
        for (size_t at = 0; at < error.size();) {
            const size_t end = std::min(error.find('\n', at), error.size());
            std::fprintf(stderr, "dovazodo: %s\n", error.substr(at, end - at).c_str());
            at = end + 1;
        }
        return kExitFailure;
    }
    for (const ktUnknownPair& u : unknown) {
        // An empty `list` marks a record whose command class itself is unknown; otherwise it says
        // what kind of name was not found.
        if (u.list.empty())
            std::printf("%s: command %d: unknown command class \"%s\"\n", o.file.c_str(), u.record,
                        u.className.c_str());
        else
            std::printf("%s: command %d (%s): unknown %s \"%s\"\n", o.file.c_str(), u.record, u.className.c_str(),
                        u.list.c_str(), u.name.c_str());
    }
    return unknown.empty() ? kExitSuccess : kExitFailure;
}

// A viewer's name as a file name: path separators and a leading dot would
// put the picture elsewhere, so they become "_".
std::string SnapshotFileName(const std::string& viewer) {
    std::string name = viewer;
    // The cast matters where char is signed: bytes of 0x80 and above would be negative, compare
    // below 0x20, and turn every UTF-8 letter into "_".
    for (char& c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
    // An empty name gets "_" as well, giving "_.png"; ".x" becomes "_.x.png" and "a/b" becomes
    // "a_b.png".
    if (name.empty() || name[0] == '.') name = "_" + name;
    return name + ".png";
}

// Draws the single picture and then the directory of pictures. One failed picture is reported and
// remembered in `ok` while the others are still drawn; only a directory that cannot be created
// ends the work at once.
bool WriteSnapshots(const HeadlessHost& host, const PlayOptions& o) {
    bool ok = true;
    std::string error;
    if (!o.snapshot.empty() && !o.snapshotOf.empty()) {
        IViewer* viewer = AVS3D::FindViewer(CString(o.snapshotOf));
        // Plots are searched only when no viewer has the name, so a viewer wins over a plot of the
        // same name.
        IPlot* plot = viewer ? nullptr : AVS3D::FindPlot(CString(o.snapshotOf));
        if (!viewer && !plot) error = "no viewer or plot " + o.snapshotOf;
        if ((!viewer && !plot) || (viewer && !WriteSnapshot(viewer, o.snapshot, o.width, o.height, error)) ||
            (plot && !WritePlotSnapshot(plot, o.snapshot, o.width, o.height, error))) {
            std::fprintf(stderr, "dovazodo: snapshot %s: %s\n", o.snapshot.c_str(), error.c_str());
            ok = false;
        }
    } else if (!o.snapshot.empty()) {
        IViewer* viewer = host.GetActiveViewer();
        if (!viewer || !WriteSnapshot(viewer, o.snapshot, o.width, o.height, error)) {
            std::fprintf(stderr, "dovazodo: snapshot %s: %s\n", o.snapshot.c_str(), viewer ? error.c_str() : "no active viewer");
            ok = false;
        }
    }
    if (!o.snapshotDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(o.snapshotDir, ec);
        if (ec) {
            std::fprintf(stderr, "dovazodo: cannot create %s: %s\n", o.snapshotDir.c_str(), ec.message().c_str());
            return false;
        }
        const CArray<IViewer*>& viewers = AVS3D::GetViewers();
        for (int v = 0; v < viewers.GetSize(); ++v) {
            const std::string path =
                (std::filesystem::path(o.snapshotDir) / SnapshotFileName(viewers[v]->GetName().str())).string();
            if (!RenderViewerToPng(viewers[v], path, o.width, o.height, error)) {
                std::fprintf(stderr, "dovazodo: snapshot %s: %s\n", path.c_str(), error.c_str());
                ok = false;
            }
        }
        for (IPlot* plot : AVS3D::GetPlots()) {
            // The ".plot" suffix keeps a plot and a viewer of the same name apart: "A.plot.png"
            // beside "A.png".
            const std::string path =
                (std::filesystem::path(o.snapshotDir) / SnapshotFileName(plot->GetName().str() + ".plot")).string();
            if (!RenderPlotToPng(plot, path, o.width, o.height, error)) {
                std::fprintf(stderr, "dovazodo: snapshot %s: %s\n", path.c_str(), error.c_str());
                ok = false;
            }
        }
    }
    return ok;
}

int Play(const CLI::App& command, const PlayOptions& o, bool testMode) {
    // Checking comes before the host exists, so no log is held and no state or picture is written.
    if (o.check) return Check(o);
    const std::string clash = StandardOutputClash({{"--state", &o.statePath}, {"--snapshot", &o.snapshot}});
    if (!clash.empty()) return UsageError(command, clash);
    HeadlessHost host(o.host);
    std::string error;
    if (!host.Start(error)) return UsageError(command, error);
    ktCommand::EnableTestMode(testMode);
    if (!o.testModePath.empty()) ktCommand::SetTestModeLogFile(CString(o.testModePath));
    // Held from before the first command to the end: every command reported
    // done has its record in this log, and a second session on it stops here.
    CString testLogError;
    // Just one log is held: the test-mode log in test mode, else the active viewer's. The
    // test-mode switch and path must be set before this.
    if (testMode ? !ktCommand::HoldTestModeLog(testLogError) : !host.HoldActiveLog(error)) {
        if (testMode) error = "cannot write the test-mode log " + testLogError.str();
        std::fprintf(stderr, "dovazodo: %s\n", error.c_str());
        return kExitFailure;
    }

    bool played;
    {
        // The inner block ends the redirection before the state and pictures are written; with a
        // wider scope they would go to standard error.
        StdoutToStderr aside(IsStandardOutput(o.statePath) || IsStandardOutput(o.snapshot));
        played = AfxPlayCommandFile(CString(o.file));
    }
    if (!o.statePath.empty() && !WriteStateFile(host, o.statePath, o.state)) {
        std::fprintf(stderr, "dovazodo: cannot write %s\n", o.statePath.c_str());
        return kExitFailure;
    }
    // The pictures show the viewers as playback left them, also after a
    // failed command.
    if (!WriteSnapshots(host, o)) return kExitFailure;
    // A failed playback still gets its state and pictures written, but the exit status reports the
    // failure.
    return played ? kExitSuccess : kExitFailure;
}

}  // namespace

Subcommand AddPlayCommand(CLI::App& app) {
    CLI::App* play = app.add_subcommand("play", "Replays a command file on viewers without windows.");
    play->footer(
        "Exit status: 0 when every command ran, 1 when playback failed or the state or a picture could not be "
        "written, 2 on bad usage.");
    // CLI11 keeps references to these fields and fills them while parsing, after this function has
    // returned. The returned handler shares ownership, so the options live until it runs.
    auto o = std::make_shared<PlayOptions>();
    play->add_option("FILE", o->file, "the command file to replay")->required()->type_name("");
    // One name for each --viewer, so in `--viewer A FILE` the file is not taken as a second
    // viewer.
    play->add_option("--viewer", o->host.viewers, "create a viewer of that name; repeat for several (default: one, View1)")
        ->type_name("NAME")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    play->add_option("--active", o->host.activeViewer, "the viewer of the active view (default: the first)")
        ->type_name("NAME");
    play->add_option("--log", o->host.logFile, "the active viewer's command log (default: CommandFile.xml here)")
        ->type_name("PATH");
    // A flag whose value can only follow "=", so that `--test-mode FILE` keeps FILE as the command file.
    CLI::Option* testMode =
        play->add_option("--test-mode", o->testModePath,
                         "test mode: each command goes to the test-mode log (at PATH when given) before it runs, "
                         "nothing to the viewer's log")
            ->expected(0, 0)
            ->type_name("[=PATH]");
    CLI::Option* state =
        play->add_option("--state", o->statePath, "write the final scene and model store as JSON (- for standard output)")
            ->type_name("OUT.json");
    play->add_flag("--state-vectors", o->state.summaryVectors,
                   "list every summary vector of each case (key and unit) in the state, beside their count")
        ->needs(state);
    play->add_option("--snapshot", o->snapshot,
                     "after playback, draw the active viewer into a PNG picture (- for standard output)")
        ->type_name("OUT.png");
    play->add_option("--snapshot-of", o->snapshotOf,
                     "the viewer or plot that --snapshot draws (default: the active viewer)")
        ->type_name("NAME");
    play->add_option("--snapshot-dir", o->snapshotDir,
                     "after playback, draw every viewer into DIR/VIEWER.png and every plot into DIR/PLOT.plot.png")
        ->type_name("DIR");
    play->add_flag("-q,--quiet", o->host.quiet, "no information messages and no progress; warnings and errors still");
    play->add_flag("--check", o->check,
                   "run nothing: list the pair names (and command classes) of FILE that no command knows; exit 1 "
                   "when there are any");
    const std::string sizeProblem = "needs WxH, each side 1 to " + std::to_string(CViewerRenderer::kMaxSize);
    play->add_option_function<std::string>(
            "--size",
            [o, sizeProblem](const std::string& text) {
                if (!ParsePictureSize(text, o->width, o->height)) throw CLI::ValidationError("--size", sizeProblem);
            },
            "size of the pictures in pixels (default: 1024x768)")
        ->type_name("WxH");
    // count() is read when the handler runs, after parsing. It tells a bare --test-mode from none
    // at all, since testModePath is empty in both cases.
    return {play, [play, o, testMode] { return Play(*play, *o, testMode->count() > 0); }};
}
