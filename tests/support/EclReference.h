// What the independent reader opm.io.ecl (Debian's python3-opm-common, a
// test-time tool) reads from the simulator fixtures in tests/data/ecl, as
// JSON, through tests/support/ecl_reference.py. Tests skip when that reader
// is not installed.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace ecltest {

// The base path (without extension) of a fixture case, e.g. "spe1/SPE1CASE1".
inline std::string FixtureBase(const std::string& c) {
    return std::string(DOVAZODO_SOURCE_DIR) + "/tests/data/ecl/" + c;
}

// A file of a fixture case: CASE.EXT, or CASE.FEXT for a case with
// formatted output.
inline std::string CaseFile(const std::string& c, const std::string& extension) {
    const std::string binary = FixtureBase(c) + "." + extension;
    if (FILE* file = std::fopen(binary.c_str(), "rb")) {
        std::fclose(file);
        return binary;
    }
    return FixtureBase(c) + ".F" + extension;
}

inline bool HaveReferenceReader() {
    static const bool have = std::system("/usr/bin/python3 -c 'import opm.io.ecl' >/dev/null 2>&1") == 0;
    return have;
}

// What a script of tests/support prints for its arguments (each word as
// the shell takes it), as JSON; null when it failed.
inline nlohmann::json RunReferenceScript(const std::string& script, const std::string& arguments) {
    const std::string command =
        "/usr/bin/python3 " + std::string(DOVAZODO_SOURCE_DIR) + "/tests/support/" + script + " " + arguments;
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[1 << 16];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
        pclose(pipe);
    }
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    return value.is_discarded() ? nlohmann::json(nullptr) : value;
}

// The same for a case's base path.
inline nlohmann::json RunReference(const std::string& script, const std::string& base) {
    return RunReferenceScript(script, "'" + base + "'");
}

// The reference values of a case; null when the reader failed.
inline const nlohmann::json& Reference(const std::string& c) {
    static std::map<std::string, nlohmann::json> cache;
    auto found = cache.find(c);
    if (found != cache.end()) return found->second;
    const std::string command = "/usr/bin/python3 " + std::string(DOVAZODO_SOURCE_DIR) +
                                "/tests/support/ecl_reference.py " + FixtureBase(c);
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[1 << 16];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
        pclose(pipe);
    }
    nlohmann::json& value = cache[c];
    value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) value = nullptr;
    return value;
}

#define REQUIRE_REFERENCE_READER()                                                           \
    do {                                                                                     \
        if (!ecltest::HaveReferenceReader()) GTEST_SKIP() << "opm.io.ecl is not installed"; \
    } while (0)

}  // namespace ecltest
