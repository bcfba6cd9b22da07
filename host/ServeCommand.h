// dovazodo serve: plays command files on a headless host, then serves its
// active viewer as a local web page in which every action is a command,
// executed and logged like any other (docs/serve.md).
#pragma once

#include <string>
#include <vector>

struct ServeOptions {
    std::vector<std::string> files;    // command files played before serving
    std::vector<std::string> openCases;  // simulator cases opened first, as `dovazodo open` does
    std::vector<std::string> viewers;  // empty: one viewer, View1
    std::string logPath;               // the session's command log; empty: a fresh file in a new temporary folder
    std::string bind = "127.0.0.1";
    int port = 0;                      // 0: any free port
    std::string webDir;                // the page's folder; empty: the one built in
    bool allowPython = false;          // the page may run Python (the calculator)
    bool quiet = false;                // no information messages or progress on the console
};

// Runs until interrupted; 0 after a clean stop, 1 when the files could not
// be played or the address not be listened on.
int RunServe(const ServeOptions& options);

