// Writer of files in the binary record format (see EclRecordFile.h): each
// array as a framed header record and data records of at most 1000 numbers
// or 105 texts, big-endian. It writes what it is given, so that tests and
// benchmarks can make sound and damaged files alike.
#pragma once

#include <cstdint>
#include <fstream>
#include <vector>

#include "afxstr.h"

class EclRecordWriter {
public:
    bool Open(const CString& pathName);
    bool Close();  // false when anything could not be written

    void WriteInts(const CString& keyword, const int* values, int64_t count, const char* type = "INTE");
    void WriteInts(const CString& keyword, const std::vector<int>& values) {
        WriteInts(keyword, values.data(), static_cast<int64_t>(values.size()));
    }
    void WriteFloats(const CString& keyword, const float* values, int64_t count);
    void WriteFloats(const CString& keyword, const std::vector<float>& values) {
        WriteFloats(keyword, values.data(), static_cast<int64_t>(values.size()));
    }
    void WriteDoubles(const CString& keyword, const std::vector<double>& values);
    // CHAR texts (8 bytes) or, with a width other than 8, C0nn texts.
    void WriteTexts(const CString& keyword, const std::vector<CString>& texts, int width = 8);
    void WriteMessage(const CString& keyword);

    const CString& GetError() const { return m_strError; }

private:
    void Header(const CString& keyword, int64_t count, const char* type);
    void Records(const char* bytes, int64_t count, int size, int perRecord, bool swap);

    std::ofstream m_file;
    CString m_strPathName;
    CString m_strError;
    std::vector<char> m_buffer;
};
