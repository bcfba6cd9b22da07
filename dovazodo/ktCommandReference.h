// What the pair tables tell about the registered command classes: the
// command reference as JSON and Markdown, the words of the fuzz dictionary,
// and the check of a command file's pair names against the tables.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "afxstr.h"

// {"format": 1, "commands": [{"class", "viewer", "ids": [pair...], "props": [pair...]}]}
// with pair = {"name", "type", "meaning", "kind", "array", "length", "atLeast"}:
// "type" is the text form ("float array of 4"), kind is one of "boolean",
// "integer", "float", "text", "any"; length 0 is any length.
nlohmann::json CommandReferenceJson();

// One section per class with a table of its pairs (Pair | List | Type | Meaning).
std::string CommandReferenceMarkdown();

// Every class name and pair name, once each, sorted.
std::vector<std::string> CommandDictionaryWords();

// One pair name of a command file that the command's table does not know.
struct ktUnknownPair {
    int record;             // 1-based position of the command in the file
    std::string className;  // as the file names it
    std::string list;       // "id_pair" or "prop_pair"; empty for an unknown class
    std::string name;       // the pair's name; the class name for an unknown class
};

// Reads the command file without running anything, through playback's own
// reader, and lists the pair names (and class names) that no table knows.
// False with `error` when playback would refuse the file: the messages
// playback gives for it, one per line (the fixed message first, then why or
// where).
bool CheckCommandFile(const CString& file, std::vector<ktUnknownPair>& unknown, std::string& error);
