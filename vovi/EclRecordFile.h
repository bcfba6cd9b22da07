// Reader of a file in the binary record format: a sequence of arrays, each
// a header record (keyword, element count, type) followed by data records
// of at most 1000 numbers or 105 texts, every record framed by big-endian
// 4-byte lengths before and after. The reader trusts nothing of the file:
// each frame, count and type is checked against the file size before
// anything is allocated or read, and every failure is recorded once, with
// the file, the offset and the reason.
//
// The same reader reads the formatted form of these files (.FEGRID, .FINIT,
// .FUNRST, .F0001, .FSMSPEC, ...): the same arrays as text, each a header
// line " 'KEYWORD '  count 'TYPE'" followed by its values separated by
// blanks, texts quoted. Told by the file's first bytes; offsets are then
// those of the text, and a failure names the line too.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "AUptr.h"
#include "EclFormat.h"
#include "afxstr.h"

// One array as its header record describes it.
struct EclArray {
    CString keyword;      // trailing blanks removed
    CString typeText;     // the 4 characters of the header
    EclTypeInfo type;
    int count = 0;
    int64_t headerOffset = 0;  // of the header record's leading length
    int64_t dataOffset = 0;    // of the first data record's leading length
    int64_t endOffset = 0;     // one past the last data record
};

// The file and the array a reader is at (EclRecordFile::ReportTo).
struct EclReading {
    CString path, keyword;
    int64_t offset = 0;
    // "内存不足：读取文件 %s 的数组 %s（偏移 %lld）时无法分配内存".
    CString OutOfMemory() const;
};

class EclRecordFile {
public:
    EclRecordFile() = default;
    ~EclRecordFile();
    EclRecordFile(const EclRecordFile&) = delete;
    EclRecordFile& operator=(const EclRecordFile&) = delete;

    // Opens a regular file for reading (a formatted file is read whole).
    bool Open(const CString& pathName);
    bool IsFormatted() const { return m_bFormatted; }
    const CString& GetPathName() const { return m_strPathName; }
    int64_t GetSize() const { return m_nSize; }
    bool AtEnd() const { return m_nOffset == m_nSize; }
    int64_t GetOffset() const { return m_nOffset; }

    // Reads the next header record and checks that its data records fit the
    // file; the data is then read with one of the Read calls below or
    // passed over with Skip. False at a damaged header (with the reason).
    bool Next(EclArray& array);
    // Passes over the data without reading it (only its two outermost
    // frames are checked).
    bool Skip(const EclArray& array);

    // The data, converted to host order; each checks every frame and the
    // type. INTE and LOGI as 4-byte integers; REAL as floats; DOUB or REAL
    // as floats (DOUB rounded) or as doubles.
    bool ReadInts(const EclArray& array, AUptrArray<char>& data);
    bool ReadFloats(const EclArray& array, AUptrArray<char>& data);
    // The same, handing the values to `seen` as they are read, a piece of
    // records at a time in host order while they are still in the cache:
    // the floats of elements first .. first+count-1. A large array is read
    // by several threads at once, so `seen` may be called from several
    // threads together, each thread's pieces in order over a range of its
    // own.
    using ValuesSeen = std::function<void(const float* values, long long first, long long count)>;
    bool ReadFloats(const EclArray& array, AUptrArray<char>& data, const ValuesSeen& seen);
    bool ReadDoubles(const EclArray& array, std::vector<double>& values);
    // CHAR and C0nn elements, trailing blanks removed.
    bool ReadTexts(const EclArray& array, std::vector<CString>& texts);
    // Reads, or skips, everything to the end and collects the headers.
    bool Index(std::vector<EclArray>& arrays);
    // Positions the reader at an array's header again (an offset that
    // Next returned before).
    void Seek(int64_t headerOffset) { m_nOffset = headerOffset; }

    // Records the reason (with the path and the offset) and returns false.
    bool Fail(int64_t offset, const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 3, 4)))
#endif
        ;
    const CString& GetError() const { return m_strError; }
    int64_t GetErrorOffset() const { return m_nErrorOffset; }
    // Where the reader is: the file and the last array header read, kept
    // in `where` as it reads, so that a reader up the stack can say which
    // array memory ran out for after this object is gone.
    void ReportTo(EclReading* where) { m_pReading = where; }
    // True when the last failure was the file ending inside an array (a
    // file cut short, or still being written): what came before is whole.
    bool EndsInsideArray() const { return m_bCut; }

    // The first bytes of a file in this format: the framed header record of
    // an array. True when `bytes` (at least nSniffBytes) start like that.
    static const int nSniffBytes = 24;
    static bool LooksLike(const char* bytes, int64_t size);
    // The same for the formatted form: the header line of its first array
    // (after white space) within the `size` bytes given.
    static const int nFormattedSniffBytes = 64;
    static bool LooksFormatted(const char* bytes, int64_t size);

private:
    // Reads the data records of `array` into `out` (count * element size
    // bytes), checking each frame.
    bool ReadRaw(const EclArray& array, char* out, const ValuesSeen* seen = nullptr);
    bool ReadAt(int64_t offset, char* out, int64_t bytes);
    bool NextFormatted(EclArray& array);
    bool ReadFormatted(const EclArray& array, char* out);
    // 1-based line of a text offset.
    long long LineAt(int64_t offset) const;

    AUptrArray<char> m_text;  // the whole of a formatted file
    bool m_bFormatted = false;

    std::vector<char> m_piece;  // ReadRaw's buffer, kept for the next array
    std::vector<float> m_seen;  // one piece's values for a ValuesSeen
    int m_fd = -1;
    CString m_strPathName;
    int64_t m_nSize = 0;
    int64_t m_nOffset = 0;
    CString m_strError;
    int64_t m_nErrorOffset = -1;
    bool m_bCut = false;
    EclReading* m_pReading = nullptr;
};

// The bytes an array's values take in memory (and in a binary file, without
// the frames).
int64_t EclValueBytes(const EclArray& array);

// The bytes an array's data records occupy in the file: its values and the
// two lengths around each record.
int64_t EclDataSpan(const EclTypeInfo& type, int64_t count);
