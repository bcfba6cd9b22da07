// Reader of a pair of well test profile files: the injector file (2 profile
// values per layer) and the producer file (3 values per layer), text files
// with one measured layer per line.
#pragma once

#include <vector>

#include "TORVFormat.h"

// One measured layer of one test.
struct stDataLine {
    enum { nInjectorType = 0, nProducerType = 1 };
    int type = nInjectorType;  // 0: injector file line, 1: producer file line
    CString wellName;
    TORVDate date;
    float top = 0.0f;
    float bottom = 0.0f;
    AUptrArray<float> values;
    int valueCount = 0;
};

class ktTestProfileFile {
public:
    // injectorPath: the injector file, producerPath: the producer file.
    ktTestProfileFile(const CString& injectorPath, const CString& producerPath);

    // True when both files were read; false at the first line that is not a
    // valid data line, with the file, line number and reason in
    // GetErrorMessage(). Nothing of a failed read is kept.
    bool Read();
    CString GetErrorMessage() const { return m_strError; }

    // The lines of the injector file, then those of the producer file.
    int GetTotalLines() const { return static_cast<int>(m_lines.size()); }
    AUptr<stDataLine> GetDataLineAt(int i) const {
        if (i < 0 || i >= GetTotalLines()) throw CInvalidArgException();
        return m_lines[static_cast<size_t>(i)];
    }

    static int GetValueCount(int type) {
        return type == stDataLine::nInjectorType ? GetInjectorFileProfileDataCount() : GetProducerFileDataCount();
    }

private:
    static int GetInjectorFileProfileDataCount() { return 2; }
    static int GetProducerFileDataCount() { return 3; }
    bool ReadFile(const CString& path, int type, std::vector<AUptr<stDataLine>>& lines);

    CString m_strInjectorPath;
    CString m_strProducerPath;
    CString m_strError;
    std::vector<AUptr<stDataLine>> m_lines;
};

// Writes one profile file: a comment header, then one line per data line
// ("WELL YYYY/MM/DD TOP BOTTOM V1 V2 [V3]", each number the shortest text
// that reads back as the same float).
class ktTestProfileWriter {
public:
    static bool Write(const CString& path, int type, const std::vector<stDataLine>& lines, CString& error);
};
