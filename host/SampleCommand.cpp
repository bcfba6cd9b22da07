#include "SampleCommand.h"

#include <cstdio>
#include <stdexcept>

#include "SampleGenerator.h"

namespace {

int Usage(const std::string& problem, const char* usage) {
    std::fprintf(stderr, "dovazodo: %s\n%s", problem.c_str(), usage);
    return 2;
}

bool ParseNumber(const std::string& text, long long& value) {
    try {
        size_t used = 0;
        value = std::stoll(text, &used);
        return used == text.size();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

int RunSampleCommand(const std::vector<std::string>& args, const char* usage) {
    SampleOptions options;
    std::string dir;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        int* target = nullptr;
        if (a == "--nx") target = &options.nx;
        else if (a == "--ny") target = &options.ny;
        else if (a == "--nz") target = &options.nz;
        else if (a == "--steps") target = &options.steps;
        else if (a == "--wells") target = &options.wells;
        if (target || a == "--seed") {
            long long value = 0;
            if (i + 1 >= args.size() || !ParseNumber(args[i + 1], value) || value < 0 || value > 2147483647LL)
                return Usage(a + " needs a non-negative number", usage);
            ++i;
            if (target)
                *target = static_cast<int>(value);
            else
                options.seed = static_cast<unsigned>(value);
        } else if (!a.empty() && a[0] == '-') {
            return Usage("unknown option " + a, usage);
        } else if (dir.empty()) {
            dir = a;
        } else {
            return Usage("more than one folder given", usage);
        }
    }
    if (dir.empty()) return Usage("sample needs a folder", usage);
    std::string error;
    if (!WriteSample(dir, options, error)) {
        std::fprintf(stderr, "dovazodo: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", GetSampleFiles(dir).commandFile.c_str());
    return 0;
}
