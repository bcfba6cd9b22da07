// A whole file's bytes as a string (empty when it cannot be read): what the
// tests compare written files, logs and pictures by.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
