// The subcommands of `dovazodo`. Each one lives in its own source of host/:
// a function adds it to the application with its options and their help
// texts, and returns what runs once its command line has been parsed.
//
// A new subcommand NAME: host/NameCommand.cpp defines `Subcommand
// AddNameCommand(CLI::App& app)` (see SampleCommand.cpp), declared below and
// called in AddSubcommands (main.cpp); docs/cli.md gets a section
// "## `dovazodo NAME ...`" whose heading names the positionals and whose text
// names every option in backticks (tests/cli checks that against the parser).
#pragma once

#include <functional>
#include <string>

#include <CLI/CLI.hpp>

#include "StoreState.h"

// Exit statuses shared by every subcommand.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;  // the work failed (the messages say why)
constexpr int kExitUsage = 2;    // bad usage: nothing was done

struct Subcommand {
    CLI::App* command;         // owned by the application
    std::function<int()> run;  // returns the exit status
};

// Bad usage found after parsing (values the parser could not check on their
// own): one line naming the fault, then the subcommand's usage, on stderr.
// Returns kExitUsage.
int UsageError(const CLI::App& command, const std::string& problem);

class HeadlessHost;
class IViewer;
class IPlot;

// Helpers of the subcommands that replay commands (PlayCommand.cpp): a
// picture size "WxH", each side 1 to the renderer's largest size; the state
// JSON of a host, with the program's version, written to a file; a viewer
// drawn into a PNG file. Where a file is written, "-" is standard output.
bool ParsePictureSize(const std::string& text, int& width, int& height);
inline bool IsStandardOutput(const std::string& path) { return path == "-"; }
bool WriteStateFile(const HeadlessHost& host, const std::string& path,
                    const StoreStateOptions& options = StoreStateOptions());
bool WriteSnapshot(IViewer* viewer, const std::string& path, int width, int height, std::string& error);
// The same for a plot.
bool WritePlotSnapshot(IPlot* plot, const std::string& path, int width, int height, std::string& error);
// While it lives, and when `active`, what is written to standard output
// (print() in the calculator's Python, say) goes to standard error, so that
// standard output holds the one result given as "-" alone.
class StdoutToStderr {
public:
    explicit StdoutToStderr(bool active);
    ~StdoutToStderr();
    StdoutToStderr(const StdoutToStderr&) = delete;
    StdoutToStderr& operator=(const StdoutToStderr&) = delete;

private:
    int m_saved = -1;
};
// Usage problem of outputs that all name standard output ("" when none): a
// run has one standard output, for one result.
std::string StandardOutputClash(std::initializer_list<std::pair<const char*, const std::string*>> outputs);

// One per subcommand; main.cpp registers them in this order.
Subcommand AddPlayCommand(CLI::App& app);    // PlayCommand.cpp
Subcommand AddOpenCommand(CLI::App& app);    // OpenCommand.cpp
Subcommand AddSampleCommand(CLI::App& app);  // SampleCommand.cpp
Subcommand AddServeCommand(CLI::App& app);   // ServeCommand.cpp
Subcommand AddCommandsCommand(CLI::App& app);  // CommandsCommand.cpp
