// Raw arrays as the file readers hand them over, and small grids built
// from them.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "AUptr.h"
#include "ktGrid.h"

namespace razu_test {

// A char array holding exactly the bytes of the values (so ASan reports any
// read past them).
template <class T>
AUptrArray<char> Raw(const std::vector<T>& values) {
    size_t bytes = values.size() * sizeof(T);
    AUptrArray<char> raw(new char[bytes ? bytes : 1]);
    if (bytes) std::memcpy(raw.get(), values.data(), bytes);
    return raw;
}

inline AUptrArray<char> RawInts(const std::vector<int>& values) { return Raw(values); }
inline AUptrArray<char> RawFloats(const std::vector<float>& values) { return Raw(values); }

inline AUptrArray<char> RawTexts(const std::vector<std::string>& texts, int width = 8) {
    std::string bytes;
    for (const auto& t : texts) bytes += t + std::string(static_cast<size_t>(width) - t.size(), ' ');
    AUptrArray<char> raw(new char[bytes.size() + 1]);
    std::memcpy(raw.get(), bytes.data(), bytes.size());
    return raw;
}

inline AUptrArray<int> Dims(int nx, int ny, int nz) {
    AUptrArray<int> dims(new int[3]);
    dims[0] = nx;
    dims[1] = ny;
    dims[2] = nz;
    return dims;
}

// One 9-integer record per 1-based natural index, in the order given; the
// connection entries are 100 * position + entry + 1.
inline std::vector<int> Records(const std::vector<int>& naturals) {
    std::vector<int> out;
    for (size_t p = 0; p < naturals.size(); ++p) {
        for (int e = 0; e < 8; ++e) out.push_back(static_cast<int>(100 * p) + e + 1);
        out.push_back(naturals[p]);
    }
    return out;
}

// The corner nodes of a regular lattice: x = 10 i, y = 20 j, z = -5 k.
inline std::vector<float> Lattice(int nx, int ny, int nz) {
    std::vector<float> xyz;
    for (int k = 0; k <= nz; ++k)
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i) {
                xyz.push_back(10.0f * i);
                xyz.push_back(20.0f * j);
                xyz.push_back(-5.0f * k);
            }
    return xyz;
}

inline ktGrid MakeGrid(int nx, int ny, int nz, const std::vector<int>& naturals, const char* name = "G") {
    std::vector<float> xyz = Lattice(nx, ny, nz);
    std::vector<int> gb = Records(naturals);
    return ktGrid(name, Dims(nx, ny, nz), RawFloats(xyz), static_cast<int>(xyz.size()), RawInts(gb),
                  static_cast<int>(gb.size()));
}

}  // namespace razu_test
