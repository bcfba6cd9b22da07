// Writes the playback fuzz dictionary: every command class name and every
// pair name ("Name | ", as a record field starts) from the pair tables, then
// the fixed tokens of the file given.
//   command_dictionary TOKENS OUT
#include <cstdio>
#include <fstream>
#include <string>

#include "ktCommandReference.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: command_dictionary TOKENS OUT\n");
        return 2;
    }
    std::ifstream tokens(argv[1]);
    if (!tokens) {
        std::fprintf(stderr, "command_dictionary: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ofstream out(argv[2]);
    out << "# Generated from the commands' pair tables and " << argv[1] << "; do not edit.\n";
    for (const std::string& word : CommandDictionaryWords())
        out << '"' << word << (word.rfind("ktCommand", 0) == 0 ? "" : " | ") << "\"\n";
    out << tokens.rdbuf();
    if (!out) {
        std::fprintf(stderr, "command_dictionary: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
