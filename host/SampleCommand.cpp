// `dovazodo sample DIR [options]`: writes the synthetic sample reservoir and
// the command file that shows it.
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "SampleGenerator.h"
#include "Subcommand.h"

namespace {

struct SampleCommandOptions {
    std::string dir;
    SampleOptions sample;
};

// A whole decimal number from 0 to the largest int. The parser converts the
// text afterwards and would read a leading 0 as octal ("010" as 8), so this
// hands the text on in plain decimal form (a transform: a check may not
// change the text).
const CLI::Validator kCount(
    [](std::string& text) -> std::string {
        try {
            size_t used = 0;
            const long long value = std::stoll(text, &used, 10);
            if (used == text.size() && value >= 0 && value <= 2147483647LL) {
                text = std::to_string(value);
                return "";
            }
        } catch (const std::exception&) {
        }
        return "needs a non-negative number, not \"" + text + "\"";
    },
    "");

int Sample(const SampleCommandOptions& o) {
    std::string error;
    if (!WriteSample(o.dir, o.sample, error)) {
        std::fprintf(stderr, "dovazodo: %s\n", error.c_str());
        return kExitFailure;
    }
    std::printf("%s\n", GetSampleFiles(o.dir).commandFile.c_str());
    return kExitSuccess;
}

}  // namespace

Subcommand AddSampleCommand(CLI::App& app) {
    CLI::App* sample =
        app.add_subcommand("sample", "Writes a synthetic reservoir and a command file DIR/sample.xml that shows it.");
    sample->footer(
        "DIR is created when missing. Prints the command file's path. Exit status: 0 when written, 1 when a file "
        "could not be written, 2 on bad usage.");
    auto o = std::make_shared<SampleCommandOptions>();
    SampleOptions& s = o->sample;
    sample->add_option("DIR", o->dir, "the folder to write")->required()->type_name("");
    sample->add_option("--nx", s.nx, "cells along I")->type_name("N")->transform(kCount)->capture_default_str();
    sample->add_option("--ny", s.ny, "cells along J")->type_name("N")->transform(kCount)->capture_default_str();
    sample->add_option("--nz", s.nz, "layers")->type_name("N")->transform(kCount)->capture_default_str();
    sample->add_option("--steps", s.steps, "recurrent time steps")->type_name("N")->transform(kCount)->capture_default_str();
    sample->add_option("--wells", s.wells, "wells")->type_name("N")->transform(kCount)->capture_default_str();
    sample->add_option("--seed", s.seed, "the same seed writes the same files")
        ->type_name("N")
        ->transform(kCount)
        ->capture_default_str();
    return {sample, [o] { return Sample(*o); }};
}
