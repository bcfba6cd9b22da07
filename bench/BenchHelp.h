// `--help` for the bench tools: each one answers it with its usage before it
// writes or measures anything.
#pragma once

#include <cstdio>
#include <cstring>

// True (after printing `usage` on stdout) when an argument is --help or -h.
inline bool AnswerHelp(int argc, char** argv, const char* usage) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return true;
        }
    return false;
}
