// dovazodo: the command-line host.
//   dovazodo play FILE [--viewer NAME]... [--active NAME] [--log PATH]
//                      [--test-mode[=PATH]] [--state OUT.json]
//                      [--snapshot OUT.png] [--snapshot-dir DIR] [--size WxH]
//   dovazodo sample DIR [--nx N --ny N --nz N --steps N --wells N --seed N]
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AVS3D.h"
#include "HeadlessHost.h"
#include "Renderer.h"
#include "SampleCommand.h"
#include "ktCommand.h"

namespace {

const char* kUsage =
    "usage:\n"
    "  dovazodo play FILE [--viewer NAME]... [--active NAME] [--log PATH]\n"
    "                     [--test-mode[=PATH]] [--state OUT.json]\n"
    "                     [--snapshot OUT.png] [--snapshot-dir DIR] [--size WxH]\n"
    "      replays a command file on a headless host; exit 0 when every command\n"
    "      ran, 1 when playback failed, 2 on bad usage; --snapshot draws the\n"
    "      active viewer, --snapshot-dir every viewer (DIR/VIEWER.png), at WxH\n"
    "      pixels (default 1024x768)\n"
    "  dovazodo sample DIR [--nx N] [--ny N] [--nz N] [--steps N] [--wells N] [--seed N]\n"
    "      writes a synthetic reservoir and a command file (DIR/sample.xml) that shows it\n";

int Usage(const std::string& problem) {
    if (!problem.empty()) std::fprintf(stderr, "dovazodo: %s\n", problem.c_str());
    std::fputs(kUsage, stderr);
    return 2;
}

bool WriteStateFile(const HeadlessHost& host, const std::string& path) {
    nlohmann::json state;
    host.WriteState(state);
    std::ofstream out(path);
    out << state.dump(2) << "\n";
    return static_cast<bool>(out);
}

// "WxH" with both sides 1 to the renderer's largest size.
bool ParseSize(const std::string& text, int& width, int& height) {
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
    const std::string w = text.substr(0, x), h = text.substr(x + 1);
    auto digits = [](const std::string& s) { return s.size() <= 5 && s.find_first_not_of("0123456789") == std::string::npos; };
    if (!digits(w) || !digits(h)) return false;
    width = std::stoi(w);
    height = std::stoi(h);
    return width >= 1 && height >= 1 && width <= CViewerRenderer::kMaxSize && height <= CViewerRenderer::kMaxSize;
}

// A viewer's name as a file name: path separators and a leading dot would
// put the picture elsewhere, so they become "_".
std::string SnapshotFileName(const std::string& viewer) {
    std::string name = viewer;
    for (char& c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
    if (name.empty() || name[0] == '.') name = "_" + name;
    return name + ".png";
}

bool WriteSnapshots(const HeadlessHost& host, const std::string& snapshot, const std::string& snapshotDir, int width,
                    int height) {
    bool ok = true;
    std::string error;
    if (!snapshot.empty()) {
        IViewer* viewer = host.GetActiveViewer();
        if (!viewer || !RenderViewerToPng(viewer, snapshot, width, height, error)) {
            std::fprintf(stderr, "dovazodo: snapshot %s: %s\n", snapshot.c_str(), viewer ? error.c_str() : "no active viewer");
            ok = false;
        }
    }
    if (!snapshotDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(snapshotDir, ec);
        if (ec) {
            std::fprintf(stderr, "dovazodo: cannot create %s: %s\n", snapshotDir.c_str(), ec.message().c_str());
            return false;
        }
        const CArray<IViewer*>& viewers = AVS3D::GetViewers();
        for (int v = 0; v < viewers.GetSize(); ++v) {
            const std::string path =
                (std::filesystem::path(snapshotDir) / SnapshotFileName(viewers[v]->GetName().str())).string();
            if (!RenderViewerToPng(viewers[v], path, width, height, error)) {
                std::fprintf(stderr, "dovazodo: snapshot %s: %s\n", path.c_str(), error.c_str());
                ok = false;
            }
        }
    }
    return ok;
}

int Play(const std::vector<std::string>& args) {
    HostOptions options;
    std::string file, statePath, testModePath, snapshot, snapshotDir;
    bool testMode = false;
    int width = 1024, height = 768;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--viewer") {
            if (!value(v)) return Usage("--viewer needs a name");
            options.viewers.push_back(v);
        } else if (a == "--active") {
            if (!value(options.activeViewer)) return Usage("--active needs a name");
        } else if (a == "--log") {
            if (!value(options.logFile)) return Usage("--log needs a path");
        } else if (a == "--state") {
            if (!value(statePath)) return Usage("--state needs a path");
        } else if (a == "--snapshot") {
            if (!value(snapshot)) return Usage("--snapshot needs a path");
        } else if (a == "--snapshot-dir") {
            if (!value(snapshotDir)) return Usage("--snapshot-dir needs a folder");
        } else if (a == "--size") {
            if (!value(v) || !ParseSize(v, width, height))
                return Usage("--size needs WxH, each 1 to " + std::to_string(CViewerRenderer::kMaxSize));
        } else if (a == "--test-mode") {
            testMode = true;
        } else if (a.rfind("--test-mode=", 0) == 0) {
            testMode = true;
            testModePath = a.substr(std::strlen("--test-mode="));
            if (testModePath.empty()) return Usage("--test-mode= needs a path");
        } else if (!a.empty() && a[0] == '-') {
            return Usage("unknown option " + a);
        } else if (file.empty()) {
            file = a;
        } else {
            return Usage("more than one command file given");
        }
    }
    if (file.empty()) return Usage("play needs a command file");

    HeadlessHost host(options);
    std::string error;
    if (!host.Start(error)) return Usage(error);
    ktCommand::EnableTestMode(testMode);
    if (!testModePath.empty()) ktCommand::SetTestModeLogFile(CString(testModePath));

    bool played = AfxPlayCommandFile(CString(file));
    if (!statePath.empty() && !WriteStateFile(host, statePath)) {
        std::fprintf(stderr, "dovazodo: cannot write %s\n", statePath.c_str());
        return 1;
    }
    // The pictures show the viewers as playback left them, also after a
    // failed command.
    if (!WriteSnapshots(host, snapshot, snapshotDir, width, height)) return 1;
    return played ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Usage("");
    std::string verb = args.front();
    args.erase(args.begin());
    if (verb == "play") return Play(args);
    if (verb == "sample") return RunSampleCommand(args, kUsage);
    if (verb == "--help" || verb == "-h" || verb == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    return Usage("unknown command " + verb);
}
