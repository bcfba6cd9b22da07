// dovazodo: the command-line host.
//   dovazodo play FILE [--viewer NAME]... [--active NAME] [--log PATH]
//                      [--test-mode[=PATH]] [--state OUT.json]
//   dovazodo sample DIR [--nx N --ny N --nz N --steps N --wells N --seed N]
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "HeadlessHost.h"
#include "SampleCommand.h"
#include "ktCommand.h"

namespace {

const char* kUsage =
    "usage:\n"
    "  dovazodo play FILE [--viewer NAME]... [--active NAME] [--log PATH]\n"
    "                     [--test-mode[=PATH]] [--state OUT.json]\n"
    "      replays a command file on a headless host; exit 0 when every command\n"
    "      ran, 1 when playback failed, 2 on bad usage\n"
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

int Play(const std::vector<std::string>& args) {
    HostOptions options;
    std::string file, statePath, testModePath;
    bool testMode = false;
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
