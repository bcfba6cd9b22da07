// Synthetic sample data: an anticline reservoir written as a TORV init file,
// a recurrent file with wells, the two test profile files, the run's summary
// vectors with a table of observed oil rates, and a command file
// that imports them, shows the model in the viewer "View1" and then uses
// every command of the library on it (with a calculator script beside it).
#pragma once

#include <string>
#include <utility>
#include <vector>

struct SampleOptions {
    int nx = 20, ny = 15, nz = 6, steps = 6, wells = 5;
    unsigned seed = 1;

    // Chained set-up of the fields that differ from the defaults:
    // SampleOptions().Cells(8, 6, 3).Steps(4).Wells(4).Seed(7)
    SampleOptions& Cells(int x, int y, int z) {
        nx = x;
        ny = y;
        nz = z;
        return *this;
    }
    SampleOptions& Steps(int n) {
        steps = n;
        return *this;
    }
    SampleOptions& Wells(int n) {
        wells = n;
        return *this;
    }
    SampleOptions& Seed(unsigned s) {
        seed = s;
        return *this;
    }
};

// The absolute paths of the files WriteSample writes into `dir`.
struct SampleFiles {
    std::string init;             // SAMPLE.INIT
    std::string recurrent;        // SAMPLE.RECU
    std::string injectorProfile;  // SAMPLE_INJ.PRF
    std::string producerProfile;  // SAMPLE_PRD.PRF
    std::string commandFile;      // sample.xml
    std::string calculatorScript; // calc.py, run by the command file
    std::string summarySpec;      // SAMPLE.SMSPEC, with steps only
    std::string summaryValues;    // SAMPLE.UNSMRY, with steps only
    std::string observed;         // SAMPLE_OBS.txt, observed oil rates, with steps only
    std::string ensemble;         // ensemble/: real-N/SAMPLE.SMSPEC, .UNSMRY and parameters.txt
};
SampleFiles GetSampleFiles(const std::string& dir);

// IDs the command file gives the imported model.
extern const char* const kSampleModelID;        // "SAMPLE"
extern const char* const kSamplePropManagerID;  // "SAMPLE_PROP"
extern const char* const kSampleWellManagerID;  // "SAMPLE_WELL"
extern const char* const kSampleViewerID;       // "View1"

// Creates `dir` when missing and writes the files (six, and the summary and
// the observed table for a run with steps), all of them the same
// bytes for the same options, seed and folder. The command file leaves out
// what the data cannot carry: without recurrent steps there are no well
// commands and no animation, without wells no per-well settings. False with
// a reason in `error` for invalid options, a directory whose path cannot be
// written into a command file ("|", "{", "}", "," or control characters) and
// write errors.
bool WriteSample(const std::string& dir, const SampleOptions& options, std::string& error);

// One command of a command file: its class name, identification pairs and
// property pairs, each pair a name and its value text.
struct CommandRecord {
    std::string name;
    std::vector<std::pair<std::string, std::string>> ids;
    std::vector<std::pair<std::string, std::string>> props;
};

// Whether a command file can hold the text: ASCII or valid UTF-8.
bool IsCommandFileText(const std::string& text);

// Writes the records as a command file (root "CommandLogFile", one
// "Command" element each). The file is GB2312 when `pathsText` (the paths
// the pairs name) is ASCII, UTF-8 (and declared so) otherwise. False with a
// reason in `error` when `pathsText` is not UTF-8 or the file cannot be
// written.
bool WriteCommandFile(const std::string& path, const std::vector<CommandRecord>& commands,
                      const std::string& pathsText, std::string& error);
