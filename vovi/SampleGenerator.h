// Synthetic sample data: an anticline reservoir written as a TORV init file,
// a recurrent file with wells, the two test profile files, and a command file
// that imports them, shows the model in the viewer "View1" and then uses
// every command of the library on it (with a calculator script beside it).
#pragma once

#include <string>

struct SampleOptions {
    int nx = 20, ny = 15, nz = 6, steps = 6, wells = 5;
    unsigned seed = 1;
};

// The absolute paths of the files WriteSample writes into `dir`.
struct SampleFiles {
    std::string init;             // SAMPLE.INIT
    std::string recurrent;        // SAMPLE.RECU
    std::string injectorProfile;  // SAMPLE_INJ.PRF
    std::string producerProfile;  // SAMPLE_PRD.PRF
    std::string commandFile;      // sample.xml
    std::string calculatorScript; // calc.py, run by the command file
};
SampleFiles GetSampleFiles(const std::string& dir);

// IDs the command file gives the imported model.
extern const char* const kSampleModelID;        // "SAMPLE"
extern const char* const kSamplePropManagerID;  // "SAMPLE_PROP"
extern const char* const kSampleWellManagerID;  // "SAMPLE_WELL"
extern const char* const kSampleViewerID;       // "View1"

// Creates `dir` when missing and writes the six files, all of them the same
// bytes for the same options, seed and folder. The command file leaves out
// what the data cannot carry: without recurrent steps there are no well
// commands and no animation, without wells no per-well settings. False with
// a reason in `error` for invalid options, a directory whose path cannot be
// written into a command file ("|", "{", "}", "," or control characters) and
// write errors.
bool WriteSample(const std::string& dir, const SampleOptions& options, std::string& error);
