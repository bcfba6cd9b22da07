/*
 * Turns arrays in memory into framed big-endian records in a file. Each public Write call puts out
 * one header record and, unless it is a message, passes its values as raw bytes to Records, which
 * cuts them into framed blocks. Open must come first. The Write calls report nothing themselves: a
 * failed write leaves the stream in its error state, later writes then do nothing, and Close
 * returns the outcome for the whole file.
 */
#include "EclRecordWriter.h"

#include "Messages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "EclFormat.h"

namespace {
// The swap is unconditional, so the result is big-endian on a little-endian host. memcpy allows
// any address: a trailing length after texts of odd width is not aligned.
void PutBigEndian32(char* p, uint32_t v) {
    v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}
}  // namespace

bool EclRecordWriter::Open(const CString& pathName) {
    m_strPathName = pathName;
    m_file.open(pathName.GetString(), std::ios::binary | std::ios::trunc);
    if (!m_file) {
        m_strError.Format(AfxTr("无法创建文件 %s"), pathName.GetString());
        return false;
    }
    return true;
}

bool EclRecordWriter::Close() {
    m_file.close();
    // Closing flushes what is still buffered, so the state is tested only afterwards.
    if (!m_file) {
        m_strError.Format(AfxTr("写文件 %s 失败"), m_strPathName.GetString());
        return false;
    }
    return true;
}

// Length at 0, keyword at 4, count at 12, type at 16, length at 20. Shorter keywords keep the
// blanks set first, longer ones are cut to 8, and `type` must supply 4 readable characters.
void EclRecordWriter::Header(const CString& keyword, int64_t count, const char* type) {
    char raw[24];
    PutBigEndian32(raw, EclRecord::nHeaderBytes);
    std::memset(raw + 4, ' ', 8);
    std::memcpy(raw + 4, keyword.GetString(), static_cast<size_t>(std::min(keyword.GetLength(), 8)));
    PutBigEndian32(raw + 12, static_cast<uint32_t>(count));
    std::memcpy(raw + 16, type, 4);
    PutBigEndian32(raw + 20, EclRecord::nHeaderBytes);
    m_file.write(raw, sizeof raw);
}

// 2500 integers at 1000 per record give lengths of 4000, 4000 and 2000 bytes. A count of 0 writes
// no data record, leaving the header alone.
void EclRecordWriter::Records(const char* bytes, int64_t count, int size, int perRecord, bool swap) {
    for (int64_t done = 0; done < count;) {
        const int64_t n = std::min<int64_t>(perRecord, count - done);
        const uint32_t length = static_cast<uint32_t>(n * size);
        m_buffer.resize(length + 8);
        PutBigEndian32(m_buffer.data(), length);
        char* data = m_buffer.data() + 4;
        std::memcpy(data, bytes + done * size, length);
        // Reverses the bytes within each element, not the order of elements; texts have no byte
        // order and go out as they are.
        if (swap)
            for (int64_t v = 0; v < n; ++v) std::reverse(data + v * size, data + (v + 1) * size);
        PutBigEndian32(data + length, length);
        m_file.write(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
        done += n;
    }
}

void EclRecordWriter::WriteInts(const CString& keyword, const int* values, int64_t count, const char* type) {
    Header(keyword, count, type);
    Records(reinterpret_cast<const char*>(values), count, 4, EclRecord::nNumbersPerRecord, true);
}

void EclRecordWriter::WriteFloats(const CString& keyword, const float* values, int64_t count) {
    Header(keyword, count, "REAL");
    Records(reinterpret_cast<const char*>(values), count, 4, EclRecord::nNumbersPerRecord, true);
}

void EclRecordWriter::WriteDoubles(const CString& keyword, const std::vector<double>& values) {
    Header(keyword, static_cast<int64_t>(values.size()), "DOUB");
    Records(reinterpret_cast<const char*>(values.data()), static_cast<int64_t>(values.size()), 8,
            EclRecord::nNumbersPerRecord, true);
}

void EclRecordWriter::WriteTexts(const CString& keyword, const std::vector<CString>& texts, int width) {
    char type[5] = "CHAR";
    // A width of 12 gives "C012": with the terminator, the buffer has room for three digits.
    if (width != 8) std::snprintf(type, sizeof type, "C%03d", width);
    Header(keyword, static_cast<int64_t>(texts.size()), type);
    std::vector<char> bytes(texts.size() * static_cast<size_t>(width), ' ');
    for (size_t t = 0; t < texts.size(); ++t)
        std::memcpy(bytes.data() + t * width, texts[t].GetString(),
                    static_cast<size_t>(std::min(texts[t].GetLength(), width)));
    Records(bytes.data(), static_cast<int64_t>(texts.size()), width, EclRecord::nStringsPerRecord, false);
}

void EclRecordWriter::WriteMessage(const CString& keyword) { Header(keyword, 0, "MESS"); }
