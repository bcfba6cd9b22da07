/*
 * Reads result files array by array, in a binary form of length-framed big-endian records or in a
 * formatted text form. Open decides the form from the first bytes and loads text files whole;
 * after that Next parses one header and leaves the position at its data, and the caller goes on
 * with a Read method or Skip, which move the position to the next header. The typed readers check
 * the element type and go through ReadRaw, which fills a buffer in host order for either form.
 * Failures go through Fail, which stores the message and offset and returns false. Large binary
 * arrays are split among threads that report faults in slots of their own.
 */
#include "EclRecordFile.h"

#include "Messages.h"

#include "DataFile.h"
#include "LargeArray.h"
#include "Processors.h"
#include "Vectorise.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstdarg>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rec = EclRecord;

// ---------------------------------------------------------------- types

EclTypeInfo EclTypeOf(const char type[4]) {
    // Starts as Unknown with sizes of zero, which is what a text that matches no branch returns.
    // The text is four bytes without a terminator, hence memcmp. For the C0nn form the digits are
    // the element size: C042 gives 42 bytes per element. C000 is refused because its elements
    // would have no size.
    EclTypeInfo info;
    const auto is = [&](const char* text) { return std::memcmp(type, text, 4) == 0; };
    if (is("INTE")) info = {EclType::Inte, 4, rec::nNumbersPerRecord};
    else if (is("REAL")) info = {EclType::Real, 4, rec::nNumbersPerRecord};
    else if (is("DOUB")) info = {EclType::Doub, 8, rec::nNumbersPerRecord};
    else if (is("LOGI")) info = {EclType::Logi, 4, rec::nNumbersPerRecord};
    else if (is("CHAR")) info = {EclType::Char, 8, rec::nStringsPerRecord};
    else if (is("MESS")) info = {EclType::Mess, 0, 0};
    else if (type[0] == 'C' && type[1] == '0' && type[2] >= '0' && type[2] <= '9' && type[3] >= '0' &&
             type[3] <= '9' && (type[2] != '0' || type[3] != '0'))
        info = {EclType::C0nn, (type[2] - '0') * 10 + (type[3] - '0'), rec::nStringsPerRecord};
    return info;
}

// Bytes from the first data marker to the end of the last one. 2500 REAL values need (2500 + 999)
// / 1000 = 3 records, so 10000 bytes of values and 3 * 8 bytes of markers, 10024 in all.
int64_t EclDataSpan(const EclTypeInfo& type, int64_t count) {
    // MESS has no elements per record, so this return also keeps the division below from dividing
    // by zero.
    if (type.elementSize == 0 || count == 0) return 0;
    const int64_t records = (count + type.elementsPerRecord - 1) / type.elementsPerRecord;
    return count * type.elementSize + records * 2 * rec::nMarkerBytes;
}

namespace {

// Copies through memcpy because the words lie at arbitrary addresses in a char buffer. The
// unconditional swap assumes a little-endian host, as do Swap4 and Swap8.
int32_t BigEndian32(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return static_cast<int32_t>(__builtin_bswap32(v));
}

// Cuts padding at the right only; leading blanks stay, and a field of nothing but padding becomes
// an empty text.
CString TrimmedText(const char* text, int width) {
    int n = width;
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
    return CString(text, n);
}

}  // namespace

// ---------------------------------------------------------------- file

EclRecordFile::~EclRecordFile() {
    if (m_fd >= 0) close(m_fd);
}

// Returns false in every case so that a caller can write return Fail(...). The reason is formatted
// first and then put behind the file name and position. The line number is added only when
// m_bFormatted is set, since LineAt needs the loaded text.
bool EclRecordFile::Fail(int64_t offset, const char* format, ...) {
    va_list args;
    va_start(args, format);
    CString reason;
    reason.FormatV(format, args);
    va_end(args);
    m_nErrorOffset = offset;
    if (m_bFormatted)
        m_strError.Format(AfxTr("文件 %s 第 %lld 行（偏移 %lld）：%s"), m_strPathName.GetString(), LineAt(offset),
                          static_cast<long long>(offset), reason.GetString());
    else
        m_strError.Format(AfxTr("文件 %s 偏移 %lld：%s"), m_strPathName.GetString(), static_cast<long long>(offset),
                          reason.GetString());
    return false;
}

// The keyword is empty from Open until a header has been parsed, and then the message can name
// only the file. Next and NextFormatted fill in keyword and offset as soon as they know them.
CString EclReading::OutOfMemory() const {
    if (keyword.IsEmpty()) return FormatString(AfxTr("内存不足：读取文件 %s 时无法分配内存"), path.GetString());
    return FormatString(AfxTr("内存不足：读取文件 %s 的数组 %s（偏移 %lld）时无法分配内存"), path.GetString(),
                        keyword.GetString(), static_cast<long long>(offset));
}

// Counts the line ends before the offset, so the first line is 1. The offset is held within 0 and
// the file size, which keeps the scan inside the text.
long long EclRecordFile::LineAt(int64_t offset) const {
    const char* text = m_text.get();
    return 1 + std::count(text, text + std::min(std::max<int64_t>(offset, 0), m_nSize), '\n');
}

// Bytes of the values alone, without record markers. The count is widened before the product: 300
// million DOUB values take 2.4 billion bytes, more than an int holds.
int64_t EclValueBytes(const EclArray& array) { return int64_t(array.count) * array.type.elementSize; }

// Puts the object back to its initial state before the first check, so one object can open several
// files in turn and a failed open leaves nothing of the earlier file behind.
bool EclRecordFile::Open(const CString& pathName) {
    m_strPathName = pathName;
    if (m_pReading) m_pReading->path = pathName, m_pReading->keyword.Empty();
    m_nOffset = m_nSize = 0;
    m_bCut = false;
    m_bFormatted = false;
    m_text.Release();
    if (m_fd >= 0) close(m_fd);
    // Cleared at once, because the checks below can return early and the destructor would
    // otherwise close the same descriptor number again.
    m_fd = -1;
    if (!AfxCheckRegularFile(pathName, m_strError)) return false;
    m_fd = open(pathName.GetString(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) return Fail(0, AfxTr("无法打开文件（%s）"), std::strerror(errno));
    struct stat st;
    if (fstat(m_fd, &st) != 0) return Fail(0, AfxTr("无法读取文件信息（%s）"), std::strerror(errno));
    // Replaced behind the check's back by something that is not a file.
    if (!S_ISREG(st.st_mode)) return Fail(0, AfxTr("不是普通文件"));
    m_nSize = st.st_size;
    char start[nFormattedSniffBytes];
    // A file may be shorter than the sniff buffer; asking for more than it holds would make ReadAt
    // report an unexpected end.
    const int64_t sniff = std::min<int64_t>(m_nSize, nFormattedSniffBytes);
    if (!ReadAt(0, start, sniff)) return false;
    if (LooksFormatted(start, sniff)) {
        // Text is read whole: its arrays are found by walking their values.
        m_text = AfxNewLargeArray(static_cast<size_t>(std::max<int64_t>(m_nSize, 1)));
        if (!m_text) return Fail(0, AfxTr("内存不足，无法读取 %lld 字节的格式化文件"), static_cast<long long>(m_nSize));
        if (!ReadAt(0, m_text.get(), m_nSize)) return false;
        // Set only when the whole text is in memory. A failure before this point is then reported
        // by offset alone, and LineAt never counts in a partly filled buffer.
        m_bFormatted = true;
    }
    return true;
}

// Reads exactly the bytes asked for or fails. pread may return fewer bytes than requested, so the
// loop goes on from where it stopped, and a signal before any byte arrived just repeats the call.
// One call asks for at most 1 GiB. The offset is passed explicitly, so m_nOffset is neither used
// nor moved.
bool EclRecordFile::ReadAt(int64_t offset, char* out, int64_t bytes) {
    while (bytes > 0) {
        const ssize_t n = pread(m_fd, out, static_cast<size_t>(std::min<int64_t>(bytes, 1 << 30)), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Fail(offset, AfxTr("读取失败（%s）"), std::strerror(errno));
        // A return of zero with bytes still wanted means the file is shorter than the caller took
        // it to be, for example because it shrank after Open measured it.
        if (n == 0) return Fail(offset, AfxTr("读取失败（文件意外结束）"));
        out += n, offset += n, bytes -= n;
    }
    return true;
}

// Tests the frame of a first header: marker at 0, keyword at 4, count at 12, type at 16 and
// closing marker at 20. The count is not looked at, so a true result does not promise that Next
// will accept the array.
bool EclRecordFile::LooksLike(const char* bytes, int64_t size) {
    if (size < nSniffBytes) return false;
    if (BigEndian32(bytes) != rec::nHeaderBytes || BigEndian32(bytes + 20) != rec::nHeaderBytes) return false;
    for (int c = 0; c < rec::nKeywordLength; ++c)
        if (bytes[4 + c] < 0x20 || bytes[4 + c] > 0x7E) return false;
    return EclTypeOf(bytes + 16).type != EclType::Unknown;
}

// The one frame check: a header record is 16 bytes between two lengths of
// 16, its type is known, its count not negative, and its data records fit
// the rest of the file.
bool EclRecordFile::Next(EclArray& array) {
    if (m_bFormatted) return NextFormatted(array);
    const int64_t at = m_nOffset;
    const int64_t left = m_nSize - at;
    // No header at all is not a cut: m_bCut is left alone here and set below, where a header or
    // its data has begun but does not fit.
    if (left == 0) return Fail(at, AfxTr("文件在此结束，缺少数组"));
    if (left < 2 * rec::nMarkerBytes + rec::nHeaderBytes) {
        m_bCut = true;
        return Fail(at, AfxTr("数组头记录不完整，文件被截断"));
    }
    char raw[2 * rec::nMarkerBytes + rec::nHeaderBytes];
    if (!ReadAt(at, raw, sizeof raw)) return false;
    const int32_t lead = BigEndian32(raw), tail = BigEndian32(raw + 4 + rec::nHeaderBytes);
    // Both markers are compared before any field is used, since a position that is not at a header
    // would give a meaningless keyword and count.
    if (lead != rec::nHeaderBytes || tail != rec::nHeaderBytes)
        return Fail(at, AfxTr("数组头记录的长度标记 %d/%d 不是 %d"), lead, tail, rec::nHeaderBytes);
    array.keyword = TrimmedText(raw + 4, rec::nKeywordLength);
    // Recorded before the remaining checks and before any value is read, so that OutOfMemory can
    // name the array even when an allocation fails later.
    if (m_pReading) m_pReading->keyword = array.keyword, m_pReading->offset = at;
    array.count = BigEndian32(raw + 12);
    array.typeText = CString(raw + 16, 4);
    array.type = EclTypeOf(raw + 16);
    array.headerOffset = at;
    array.dataOffset = at + sizeof raw;
    if (array.type.type == EclType::Unknown)
        return Fail(at, AfxTr("数组 %s 的类型 \"%s\" 未知"), array.keyword.GetString(), array.typeText.GetString());
    if (array.count < 0) return Fail(at, AfxTr("数组 %s 的元素个数 %d 为负"), array.keyword.GetString(), array.count);
    if (array.type.type == EclType::Mess && array.count != 0)
        return Fail(at, AfxTr("MESS 数组 %s 的元素个数 %d 不为 0"), array.keyword.GetString(), array.count);
    const int64_t span = EclDataSpan(array.type, array.count);
    // The span is compared with the bytes left after the header, so data that ends exactly at the
    // end of the file is accepted. The product behind it is made in 64 bits and cannot overflow
    // for an int count.
    if (span > m_nSize - array.dataOffset) {
        m_bCut = true;
        return Fail(at, AfxTr("数组 %s 的 %d 个元素超出文件的剩余长度 %lld 字节"), array.keyword.GetString(), array.count,
                    static_cast<long long>(m_nSize - array.dataOffset));
    }
    array.endOffset = array.dataOffset + span;
    // The position stops at the data, not behind it. The caller must read or skip this array
    // before the next call, or its data would be taken for a header.
    m_nOffset = array.dataOffset;
    return true;
}

// Passes over an array by checking just its first length and its last end marker, without reading
// the values. That catches a wrong record size at either end cheaply; the records between are
// checked only by ReadRecords. Formatted arrays need no check, as NextFormatted has already walked
// them.
bool EclRecordFile::Skip(const EclArray& array) {
    if (!m_bFormatted && array.endOffset > array.dataOffset) {
        const int perRecord = array.type.elementsPerRecord;
        const int64_t firstBytes = int64_t(std::min(array.count, perRecord)) * array.type.elementSize;
        // Uses count - 1 so that a full last record does not come out as zero. 2500 values give
        // 2500 - 2499 / 1000 * 1000 = 500, and 2000 values give 2000 - 1999 / 1000 * 1000 = 1000.
        const int64_t lastCount = array.count - int64_t(array.count - 1) / perRecord * perRecord;
        const int64_t lastBytes = lastCount * array.type.elementSize;
        char lead[4], tail[4];
        if (!ReadAt(array.dataOffset, lead, 4) || !ReadAt(array.endOffset - 4, tail, 4)) return false;
        if (BigEndian32(lead) != firstBytes)
            return Fail(array.dataOffset, AfxTr("数组 %s 的数据记录长度 %d 不是 %lld"), array.keyword.GetString(),
                        BigEndian32(lead), static_cast<long long>(firstBytes));
        if (BigEndian32(tail) != lastBytes)
            return Fail(array.endOffset - 4, AfxTr("数组 %s 的最后一个数据记录的结束标记 %d 不是 %lld"),
                        array.keyword.GetString(), BigEndian32(tail), static_cast<long long>(lastBytes));
    }
    m_nOffset = array.endOffset;
    return true;
}

namespace {

// The values of one record in host order, from big-endian 4-byte words.
// With SSE2, four words at a time (the compilers turn the scalar form into
// one bswap per word); `stream` writes past the caches, for a large array
// that is written once (`dst` then 16-byte aligned).
void Swap4(const char* src, char* dst, int64_t n, bool stream) {
    // Shared by both loops: the vector loop stops at the last whole group of four and the scalar
    // one takes over there, or does all the work without SSE2.
    int64_t v = 0;
#if defined(__SSE2__)
    for (; v + 4 <= n; v += 4) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * v));
        // A word with bytes 11 22 33 44 becomes 22 11 44 33 here, and exchanging its two halves on
        // the next line gives 44 33 22 11.
        x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));  // the bytes of each half
        x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xB1), 0xB1);    // the halves of each word
        if (stream)
            _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 4 * v), x);
        else
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * v), x);
    }
#else
    (void)stream;
#endif
    // With SSE2 at most three words are left for this loop, for example words 4 and 5 of a record
    // of six.
    for (; v < n; ++v) {
        uint32_t word;
        std::memcpy(&word, src + 4 * v, 4);
        word = __builtin_bswap32(word);
        std::memcpy(dst + 4 * v, &word, 4);
    }
}

// The __restrict qualifiers promise that source and target do not overlap, which leaves the
// compiler free to handle several values at once. The memcpy calls allow any alignment.
AFX_VECTORISE void Swap8(const char* __restrict src, char* __restrict dst, int64_t n) {
    for (int64_t v = 0; v < n; ++v) {
        uint64_t word;
        std::memcpy(&word, src + 8 * v, 8);
        word = __builtin_bswap64(word);
        std::memcpy(dst + 8 * v, &word, 8);
    }
}

}  // namespace

namespace {

// Arrays from this size on are read by several threads, a range of whole
// records each: moving the bytes out of the page cache, swapping them and
// the first touch of the array's pages are all spread over the processors.
const int64_t kBytesPerThread = int64_t(8) << 20;
// Upper limit however large the array is; below it the size decides, at one thread for each full 8
// MiB of the span.
const unsigned kMostThreads = 8;

// What went wrong in a range of records, told by the thread that read it
// and reported (the first in the file) by the reader.
struct RecordFault {
    // Threads fill in one of these and do not call Fail, because Fail writes the error text and
    // offset of the shared file object. The offset in `at` is a file position, so faults from
    // different threads can be ordered. `error` has a meaning for ReadError only, `found` and
    // `expected` for Length and EndMarker.
    enum Kind { None, ReadError, FileEnd, PastArray, Length, EndMarker } kind = None;
    int64_t at = 0;
    int32_t found = 0, expected = 0;
    int error = 0;
};

// How one array's data records are laid out and moved.
struct RecordLayout {
    // Filled once by ReadRaw and then only read, so all threads can share one instance without a
    // lock.
    int fd;
    int64_t dataOffset;
    int64_t count;
    int size, perRecord;
    int64_t recordBytes;  // a full record with its two lengths
    int64_t pieceBytes;   // whole records read at a time
    bool swap4, swap8, stream;
};

// The same loop as ReadAt, but it touches no member and reports through `fault`, so several
// threads can run it on one descriptor. pread does not move a shared file position, which is what
// makes that possible.
bool PreadAll(int fd, int64_t offset, char* out, int64_t bytes, RecordFault& fault) {
    while (bytes > 0) {
        const ssize_t n = pread(fd, out, static_cast<size_t>(std::min<int64_t>(bytes, 1 << 30)), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            fault.kind = n < 0 ? RecordFault::ReadError : RecordFault::FileEnd;
            fault.at = offset;
            fault.error = errno;
            return false;
        }
        out += n, offset += n, bytes -= n;
    }
    return true;
}

// Records [first, end) of the array: read a piece at a time into `piece`,
// which stays in the cache, their two lengths checked and their values
// moved into `out` (the whole array's storage) in host order.
bool ReadRecords(const RecordLayout& l, char* out, int64_t first, int64_t end,
                 const EclRecordFile::ValuesSeen* seen, std::vector<char>& piece, std::vector<float>& seenValues,
                 RecordFault& fault) {
    // For 2500 REAL values and records [2, 3), spanEnd is 2500, done starts at 2000, and at is 2 *
    // 4008 = 8016 bytes into the data. The last record holds 500 values, so endAt is 8016 + 2000 +
    // 8 = 10024, the full span of the array.
    const int64_t spanEnd = std::min(l.count, end * l.perRecord);  // elements
    int64_t done = first * l.perRecord;
    int64_t at = l.dataOffset + first * l.recordBytes;
    const int64_t endAt = l.dataOffset + (end - 1) * l.recordBytes + (spanEnd - (end - 1) * l.perRecord) * l.size +
                          2 * rec::nMarkerBytes;
    // Each range starts at its own place in the shared storage, so threads write to separate parts
    // of it.
    char* dst = out + done * l.size;
    if (piece.size() < static_cast<size_t>(std::min(l.pieceBytes, endAt - at)))
        piece.resize(static_cast<size_t>(std::min(l.pieceBytes, endAt - at)));
    while (at < endAt) {
        const int64_t length = std::min(l.pieceBytes, endAt - at);
        if (!PreadAll(l.fd, at, piece.data(), length, fault)) return false;
        // The values of the piece for `seen`, in one run from the cache.
        const int64_t pieceFirst = done;
        // Four bytes per value, with the markers counted in, so there is always a little more room
        // than the values of the piece need. Like `piece`, the buffer only grows and is used again
        // for later pieces.
        if (seen && seenValues.size() < static_cast<size_t>(length / 4)) seenValues.resize(static_cast<size_t>(length / 4));
        // Every record but the last is full, so a piece holds whole records.
        for (const char* src = piece.data(), *stop = piece.data() + length; src < stop;) {
            const int64_t n = std::min<int64_t>(l.perRecord, spanEnd - done);
            const int32_t bytes = static_cast<int32_t>(n * l.size);
            const int64_t recordAt = at + (src - piece.data());
            auto failed = [&](RecordFault::Kind kind, int64_t where, int32_t found) {
                fault.kind = kind, fault.at = where, fault.found = found, fault.expected = bytes;
                return false;
            };
            // Tested before the markers are read: the record and both its lengths must lie inside
            // the piece, or the comparison of the end marker would read beyond the buffer.
            if (n <= 0 || stop - src < bytes + 2 * rec::nMarkerBytes) return failed(RecordFault::PastArray, recordAt, 0);
            // The expected length follows from the array's count, not from the file, so a wrong
            // marker can never decide how many bytes are moved.
            if (BigEndian32(src) != bytes) return failed(RecordFault::Length, recordAt, BigEndian32(src));
            if (BigEndian32(src + 4 + bytes) != bytes)
                return failed(RecordFault::EndMarker, recordAt + 4 + bytes, BigEndian32(src + 4 + bytes));
            src += 4;
            // Swapped a second time into the small buffer because `dst` may be written past the
            // caches, and reading it back from there would be slow. This copy uses ordinary
            // stores, since it is read right away.
            if (seen && l.swap4)
                Swap4(src, reinterpret_cast<char*>(seenValues.data() + (done - pieceFirst)), n, false);
            if (l.swap4)
                Swap4(src, dst, n, l.stream);
            else if (l.swap8)
                Swap8(src, dst, n);
            else
                std::memcpy(dst, src, static_cast<size_t>(bytes));
            src += bytes + 4;
            dst += bytes;
            done += n;
        }
        // Called once per piece with the index of its first value in the array and the number of
        // values. Threads share the same callable, so it can be running for separate ranges at the
        // same time and in no fixed order.
        if (seen && l.swap4) (*seen)(seenValues.data(), pieceFirst, done - pieceFirst);
        at += length;
    }
#if defined(__SSE2__)
    // Streamed stores are weakly ordered; the fence completes them before this thread ends its
    // work and another one reads the array.
    if (l.stream) _mm_sfence();
#endif
    return true;
}

}  // namespace

// Reads the span a few hundred kilobytes (whole records) at a time into a
// buffer that stays in the cache, checks the two lengths of each record
// and moves its values into `out` in host order: the array itself is
// written once, by that move. A large array is read by several threads.
bool EclRecordFile::ReadRaw(const EclArray& array, char* out, const ValuesSeen* seen) {
    // Text has no records to check or split, so it is converted in one go and `seen` gets all
    // values in a single call.
    if (m_bFormatted) {
        if (!ReadFormatted(array, out)) return false;
        if (seen && array.type.type == EclType::Real) (*seen)(reinterpret_cast<const float*>(out), 0, array.count);
        return true;
    }
    const int64_t span = array.endOffset - array.dataOffset;
    // Empty arrays and MESS have no data record. The position still moves on, so the next call of
    // Next finds the following header.
    if (span <= 0 || array.count <= 0) {
        m_nOffset = array.endOffset;
        return true;
    }
    RecordLayout l;
    l.fd = m_fd;
    l.dataOffset = array.dataOffset;
    l.count = array.count;
    l.size = array.type.elementSize;
    l.perRecord = array.type.elementsPerRecord;
    // Numbers are big-endian; texts (CHAR, C0nn, even of 4 or 8 characters)
    // are bytes.
    const EclType type = array.type.type;
    l.swap4 = l.size == 4 && (type == EclType::Inte || type == EclType::Real || type == EclType::Logi);
    l.swap8 = l.size == 8 && type == EclType::Doub;
    // A full record of REAL takes 1000 * 4 + 8 = 4008 bytes and one of CHAR 105 * 8 + 8 = 848.
    l.recordBytes = int64_t(l.perRecord) * l.size + 2 * rec::nMarkerBytes;
    // Rounded down to whole records, as ReadRecords needs: 262144 / 4008 = 65 records, or 260520
    // bytes, for REAL. The maximum with 1 would keep a record larger than 256 KiB in one piece.
    l.pieceBytes = std::max<int64_t>(1, (int64_t(256) << 10) / l.recordBytes) * l.recordBytes;
    // Large arrays are written past the caches: they are far larger than
    // the caches and not read again at once.
    l.stream = l.swap4 && span >= (int64_t(8) << 20) && reinterpret_cast<uintptr_t>(out) % 16 == 0 &&
               int64_t(l.perRecord) * l.size % 16 == 0;  // every record starts aligned
    // `seen` takes floats, so it is dropped for any type but REAL. ReadRecords can then test swap4
    // alone, although integers are swapped that way as well.
    if (seen && !(l.swap4 && type == EclType::Real)) seen = nullptr;
    const int64_t records = (array.count + l.perRecord - 1) / l.perRecord;
    // Five million REAL values make 5000 records and a span of 20040000 bytes. Divided by 8 MiB
    // that allows 2 threads, if the machine has them. A span below 16 MiB gives 0 or 1 and is read
    // on the calling thread.
    const int64_t threads = std::min<int64_t>({records, span / kBytesPerThread, AfxUsableProcessors(), kMostThreads});

    // One slot per thread, so faults are written without a lock. At least one is needed, because
    // `threads` may be zero.
    std::vector<RecordFault> faults(static_cast<size_t>(std::max<int64_t>(1, threads)));
    if (threads <= 1) {
        ReadRecords(l, out, 0, records, seen, m_piece, m_seen, faults[0]);
    } else {
        // Each thread its own buffers and its own range of records.
        struct Part {
            std::vector<char> piece;
            std::vector<float> seen;
        };
        // Given its final size before a thread starts: the threads hold references to the
        // elements, and growing the vector would move them.
        std::vector<Part> parts(static_cast<size_t>(threads));
        std::vector<std::thread> workers;
        // Rounded up so that no record is left over. With 5001 records and 2 threads, per is 2501
        // and the second range is cut to 2500 by the minimum with `records`. The loop starts at 1
        // because range 0 belongs to the calling thread.
        const int64_t per = (records + threads - 1) / threads;
        for (int64_t t = 1; t < threads && t * per < records; ++t) {
            try {
                workers.emplace_back(ReadRecords, std::cref(l), out, t * per, std::min(records, (t + 1) * per), seen,
                                     std::ref(parts[t].piece), std::ref(parts[t].seen), std::ref(faults[t]));
            } catch (const std::system_error&) {
                // No more threads: this one reads the rest after its own range.
                ReadRecords(l, out, t * per, records, seen, parts[t].piece, parts[t].seen, faults[t]);
                // The call above went to the last record, so it covered the ranges of all threads
                // not yet started; going on would read them twice.
                break;
            }
        }
        // The calling thread works too, with the member buffers, which keep their size for the
        // next array.
        ReadRecords(l, out, 0, std::min(records, per), seen, m_piece, m_seen, faults[0]);
        // Must come before the faults are examined and before this block ends, since the threads
        // use the slots, the layout and the buffers in `parts`.
        for (std::thread& worker : workers) worker.join();
    }
    // The first fault in the file is the one reported.
    const RecordFault* first = nullptr;
    // Each range stops at its own first fault. The lowest offset wins, so the message does not
    // depend on which thread finished first.
    for (const RecordFault& f : faults)
        if (f.kind != RecordFault::None && (!first || f.at < first->at)) first = &f;
    if (first) {
        const char* name = array.keyword.GetString();
        switch (first->kind) {
            case RecordFault::ReadError: return Fail(first->at, AfxTr("读取失败（%s）"), std::strerror(first->error));
            case RecordFault::FileEnd: return Fail(first->at, AfxTr("读取失败（文件意外结束）"));
            case RecordFault::PastArray: return Fail(first->at, AfxTr("数组 %s 的数据记录超出数组的范围"), name);
            case RecordFault::Length:
                return Fail(first->at, AfxTr("数组 %s 的数据记录长度 %d 不是 %d"), name, first->found, first->expected);
            default:
                return Fail(first->at, AfxTr("数组 %s 的数据记录结束标记 %d 不是 %d"), name, first->found, first->expected);
        }
    }
    // Reached only without a fault; after a failed binary read the position is still where it was.
    m_nOffset = array.endOffset;
    return true;
}

// Accepts LOGI as well as INTE, since both are four-byte words. From a binary file the logical
// words come as they are stored, from a formatted one as 1 for T and 0 for F.
bool EclRecordFile::ReadInts(const EclArray& array, AUptrArray<char>& data) {
    if (array.type.type != EclType::Inte && array.type.type != EclType::Logi)
        return Fail(array.headerOffset, AfxTr("数组 %s 的类型 %s 不是整数"), array.keyword.GetString(),
                    array.typeText.GetString());
    // Room for at least one value, so an empty array still has a buffer to hand over.
    AUptrArray<char> owned = AfxNewLargeArray(static_cast<size_t>(std::max<int64_t>(EclValueBytes(array), 4)));
    if (!owned) return Fail(array.headerOffset, AfxTr("内存不足，无法读取数组 %s"), array.keyword.GetString());
    if (!ReadRaw(array, owned.get())) return false;
    // Assigned only after the whole read succeeded; until then the caller's array is untouched.
    data = owned;
    return true;
}

bool EclRecordFile::ReadFloats(const EclArray& array, AUptrArray<char>& data) {
    // An empty ValuesSeen tests as false in the other overload, so nothing is called while
    // reading.
    return ReadFloats(array, data, ValuesSeen());
}

// Gives floats for REAL and DOUB alike. `seen` may already have been handed values of a REAL array
// when a later record fails, so what it gathered counts only if this returns true.
bool EclRecordFile::ReadFloats(const EclArray& array, AUptrArray<char>& data, const ValuesSeen& seen) {
    const EclType type = array.type.type;
    if (type != EclType::Real && type != EclType::Doub)
        return Fail(array.headerOffset, AfxTr("数组 %s 的类型 %s 不是实数"), array.keyword.GetString(),
                    array.typeText.GetString());
    if (type == EclType::Real) {
        AUptrArray<char> owned = AfxNewLargeArray(static_cast<size_t>(std::max<int64_t>(EclValueBytes(array), 4)));
        if (!owned) return Fail(array.headerOffset, AfxTr("内存不足，无法读取数组 %s"), array.keyword.GetString());
        if (!ReadRaw(array, owned.get(), seen ? &seen : nullptr)) return false;
        data = owned;
        return true;
    }
    // DOUB is read in full precision first and narrowed afterwards, so for a while both copies are
    // in memory. `seen` then gets the narrowed values in one call.
    std::vector<double> values;
    if (!ReadDoubles(array, values)) return false;
    char* buffer = new (std::nothrow) char[std::max<size_t>(values.size(), 1) * sizeof(float)];
    if (!buffer) return Fail(array.headerOffset, AfxTr("内存不足，无法读取数组 %s"), array.keyword.GetString());
    AUptrArray<char> owned(buffer);
    float* to = owned.as<float>();
    for (size_t v = 0; v < values.size(); ++v) to[v] = static_cast<float>(values[v]);
    if (seen) seen(to, 0, static_cast<long long>(values.size()));
    data = owned;
    return true;
}

// Gives doubles for both real types; REAL values are widened without loss. `values` is resized
// only after the read succeeded, so a failure leaves its old content.
bool EclRecordFile::ReadDoubles(const EclArray& array, std::vector<double>& values) {
    const EclType type = array.type.type;
    if (type != EclType::Real && type != EclType::Doub)
        return Fail(array.headerOffset, AfxTr("数组 %s 的类型 %s 不是实数"), array.keyword.GetString(),
                    array.typeText.GetString());
    std::vector<char> buffer(static_cast<size_t>(std::max<int64_t>(EclValueBytes(array), 8)));
    if (!ReadRaw(array, buffer.data())) return false;
    values.resize(static_cast<size_t>(array.count));
    for (int v = 0; v < array.count; ++v) {
        if (type == EclType::Doub) {
            // The byte offset is computed in 64 bits, because 8 * v exceeds an int from about 268
            // million values on.
            std::memcpy(&values[v], buffer.data() + 8 * int64_t(v), 8);
        } else {
            float f;
            std::memcpy(&f, buffer.data() + 4 * int64_t(v), 4);
            values[v] = f;
        }
    }
    return true;
}

// Elements stand at fixed distances without separators: in a CHAR array element 2 starts at byte
// 16. TrimmedText takes off the padding, so PROD1 followed by three blanks becomes PROD1.
// ReadFormatted pads its texts to the same width, which lets both forms share this code.
bool EclRecordFile::ReadTexts(const EclArray& array, std::vector<CString>& texts) {
    if (array.type.type != EclType::Char && array.type.type != EclType::C0nn)
        return Fail(array.headerOffset, AfxTr("数组 %s 的类型 %s 不是字符"), array.keyword.GetString(),
                    array.typeText.GetString());
    std::vector<char> buffer(static_cast<size_t>(std::max<int64_t>(EclValueBytes(array), 1)));
    if (!ReadRaw(array, buffer.data())) return false;
    texts.clear();
    texts.reserve(static_cast<size_t>(array.count));
    const int width = array.type.elementSize;
    for (int t = 0; t < array.count; ++t) texts.push_back(TrimmedText(buffer.data() + int64_t(t) * width, width));
    return true;
}

// Lists the arrays from the current position on without reading their values. On a failure
// `arrays` keeps the complete ones found before it, and the array at fault is not added.
bool EclRecordFile::Index(std::vector<EclArray>& arrays) {
    arrays.clear();
    while (!AtEnd()) {
        EclArray array;
        if (!Next(array) || !Skip(array)) return false;
        arrays.push_back(array);
    }
    return true;
}

// ------------------------------------------------------- formatted files

namespace {

// Line ends count as blanks, so values and headers may be spread over lines in any way.
bool IsBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// A short, printable excerpt of the text at `p`, for messages.
CString Excerpt(const char* p, const char* end) {
    // At most 24 characters and never beyond the line, with a question mark for anything
    // unprintable, so that a message stays on one line.
    std::string out;
    for (; p < end && out.size() < 24 && *p != '\n' && *p != '\r'; ++p)
        out += (static_cast<unsigned char>(*p) >= 0x20 && static_cast<unsigned char>(*p) < 0x7F) ? *p : '?';
    return CString(out);
}

// One header line: 'KEYWORD ' count 'TYPE'. `p` at the first quote; false
// when the text ends first (`cut`) or is not such a line.
struct FormattedHeader {
    // The pointers lead into the parsed text and are not terminated; they hold only as long as
    // that buffer does.
    const char* keyword = nullptr;
    int keywordLength = 0;
    long long count = 0;
    const char* type = nullptr;
    const char* end = nullptr;  // after the closing quote of the type
};

bool ParseHeader(const char* p, const char* end, FormattedHeader& h, bool& cut) {
    cut = false;
    // Takes one quoted text and moves q behind it. `cut = true, false` sets the flag and returns
    // false. The search is bounded: for a keyword of 8 characters the closing quote must stand at
    // q + 9 at the latest, so a stray quote does not start a scan through the whole file.
    auto quoted = [&](const char*& q, int maxLength, const char*& text, int& length) {
        if (q >= end) return cut = true, false;
        if (*q != '\'') return false;
        const char* close = q + 1;
        while (close < end && *close != '\'' && *close != '\n' && close - q <= maxLength) ++close;
        if (close >= end) return cut = true, false;
        if (*close != '\'') return false;
        text = q + 1, length = static_cast<int>(close - q - 1);
        q = close + 1;
        return true;
    };
    auto blanks = [&](const char*& q) {
        while (q < end && (*q == ' ' || *q == '\t')) ++q;
    };
    if (!quoted(p, EclRecord::nKeywordLength, h.keyword, h.keywordLength)) return false;
    blanks(p);
    // from_chars skips no blanks itself, hence the call before it. If the text ends right behind
    // the digits, the count is accepted here and the missing type sets `cut` below.
    const auto number = std::from_chars(p, end, h.count);
    if (number.ec != std::errc() || number.ptr == p) return p >= end ? (cut = true, false) : false;
    p = number.ptr;
    blanks(p);
    int typeLength = 0;
    if (!quoted(p, 4, h.type, typeLength)) return false;
    // EclTypeOf compares exactly four bytes, so a shorter type must not get through.
    if (typeLength != 4) return false;
    h.end = p;
    return true;
}

}  // namespace

// Asks for a full header with a known type, not just for a quote. A binary file starts with the
// bytes 00 00 00 10; the first is neither blank nor a quote, so the parse fails there at once.
bool EclRecordFile::LooksFormatted(const char* bytes, int64_t size) {
    const char* p = bytes;
    const char* end = bytes + size;
    while (p < end && IsBlank(*p)) ++p;
    FormattedHeader h;
    bool cut = false;
    // A file shorter than the sniff may hold the whole header; a longer one
    // must show it within the bytes given.
    if (!ParseHeader(p, end, h, cut)) return false;
    for (int c = 0; c < h.keywordLength; ++c)
        if (h.keyword[c] < 0x20 || h.keyword[c] > 0x7E) return false;
    return EclTypeOf(h.type).type != EclType::Unknown && h.count >= 0;
}

// Does for text what Next does for binary files: it fills `array`, checks that its values are
// there, and leaves the position at the data. No length is stored in the text, so the end can be
// found only by walking the values.
bool EclRecordFile::NextFormatted(EclArray& array) {
    const char* text = m_text.get();
    const char* end = text + m_nSize;
    const char* p = text + m_nOffset;
    while (p < end && IsBlank(*p)) ++p;
    // The header's own position behind the blanks, so that messages name its line and not the one
    // before.
    const int64_t at = p - text;
    if (p == end) return Fail(m_nOffset, AfxTr("文件在此结束，缺少数组"));
    FormattedHeader h;
    bool cut = false;
    if (!ParseHeader(p, end, h, cut)) {
        if (cut) {
            m_bCut = true;
            return Fail(at, AfxTr("数组头不完整，文件被截断"));
        }
        return Fail(at, AfxTr("这里应是数组头（'关键字' 个数 '类型'），实际是 \"%s\""), Excerpt(p, end).GetString());
    }
    array.keyword = TrimmedText(h.keyword, h.keywordLength);
    if (m_pReading) m_pReading->keyword = array.keyword, m_pReading->offset = at;
    array.typeText = CString(h.type, 4);
    array.type = EclTypeOf(h.type);
    array.headerOffset = at;
    array.dataOffset = h.end - text;
    if (array.type.type == EclType::Unknown)
        return Fail(at, AfxTr("数组 %s 的类型 \"%s\" 未知"), array.keyword.GetString(), array.typeText.GetString());
    // The count is parsed as a long long and must fit the int of EclArray before the cast.
    if (h.count > INT_MAX)
        return Fail(at, AfxTr("数组 %s 的元素个数 %lld 超出范围"), array.keyword.GetString(), h.count);
    array.count = static_cast<int>(h.count);
    if (array.type.type == EclType::Mess && array.count != 0)
        return Fail(at, AfxTr("MESS 数组 %s 的元素个数 %d 不为 0"), array.keyword.GetString(), array.count);
    // The values are walked once to find where the array ends.
    const bool texts = array.type.type == EclType::Char || array.type.type == EclType::C0nn;
    p = h.end;
    for (int v = 0; v < array.count; ++v) {
        while (p < end && IsBlank(*p)) ++p;
        if (p == end) {
            m_bCut = true;
            return Fail(at, AfxTr("数组 %s 的 %d 个元素超出文件的剩余长度（只有 %d 个）"), array.keyword.GetString(),
                        array.count, v);
        }
        if (texts) {
            // Texts are delimited by quotes, not blanks, so a name may contain blanks. The tests
            // here ensure that a closing quote exists and that the text fits the element size;
            // ReadFormatted relies on both and does not repeat them.
            const char* close = *p == '\'' ? static_cast<const char*>(std::memchr(p + 1, '\'', static_cast<size_t>(end - p - 1))) : nullptr;
            if (!close || close - p - 1 > array.type.elementSize)
                return Fail(p - text, AfxTr("数组 %s 的第 %d 个元素不是引号中至多 %d 个字符的文字"), array.keyword.GetString(),
                            v + 1, array.type.elementSize);
            p = close + 1;
        } else {
            // A quote among numbers is the start of the next header, which means that this array
            // has fewer values than its count says. Whether a token really is a number is left to
            // ReadFormatted.
            if (*p == '\'')
                return Fail(p - text, AfxTr("数组 %s 只有 %d 个值，应有 %d 个"), array.keyword.GetString(), v, array.count);
            while (p < end && !IsBlank(*p)) ++p;
        }
    }
    // The blanks after the values belong to the array, so that the last one
    // ends where the file does.
    while (p < end && IsBlank(*p)) ++p;
    array.endOffset = p - text;
    m_nOffset = array.dataOffset;
    return true;
}

// Converts the values of an array that NextFormatted has walked into the layout ReadRaw gives for
// binary files: host-order numbers and blank-padded texts, one element size apart. Offsets in
// `array` must therefore come from the same loaded text.
bool EclRecordFile::ReadFormatted(const EclArray& array, char* out) {
    const char* text = m_text.get();
    const char* end = text + array.endOffset;
    const char* p = text + array.dataOffset;
    const EclType type = array.type.type;
    const int width = array.type.elementSize;
    char token[64];
    for (int v = 0; v < array.count; ++v) {
        while (p < end && IsBlank(*p)) ++p;
        const char* start = p;
        if (type == EclType::Char || type == EclType::C0nn) {
            const char* close = static_cast<const char*>(std::memchr(p + 1, '\'', static_cast<size_t>(end - p - 1)));
            const size_t length = static_cast<size_t>(close - p - 1);
            std::memcpy(out, p + 1, length);
            // A text of 5 characters in a CHAR array gets 3 blanks, as it would have in a binary
            // record.
            std::memset(out + length, ' ', static_cast<size_t>(width) - length);
            out += width;
            p = close + 1;
            continue;
        }
        while (p < end && !IsBlank(*p)) ++p;
        const size_t length = static_cast<size_t>(p - start);
        bool ok = false;
        if (type == EclType::Logi) {
            const bool yes = length == 1 && (*start == 'T' || *start == 't');
            ok = length == 1 && (yes || *start == 'F' || *start == 'f');
            const int32_t value = yes ? 1 : 0;
            std::memcpy(out, &value, 4);
        } else if (type == EclType::Inte) {
            int32_t value = 0;
            const auto r = std::from_chars(start, p, value);
            // The whole token must be used up: for 12.5 the parse stops at the point, and the
            // value is refused instead of being read as 12.
            ok = r.ec == std::errc() && r.ptr == p;
            std::memcpy(out, &value, 4);
        } else if (length < sizeof token) {
            // Fortran writes the exponent of doubles with D.
            std::memcpy(token, start, length);
            // Changed in the copy, since the file's text is const and from_chars knows only E:
            // 0.15D+03 becomes 0.15E+03, which is 150. Tokens of 64 characters or more never get
            // here and are reported as not a number, which also leaves room for the terminator
            // below.
            for (size_t c = 0; c < length; ++c)
                if (token[c] == 'D' || token[c] == 'd') token[c] = 'E';
            double value = 0;
            const auto r = std::from_chars(token, token + length, value);
            ok = r.ptr == token + length && r.ec == std::errc();
            // from_chars leaves the value unset when it is out of range, but still reports how far
            // the number went, so a well-formed token can be told from a broken one.
            if (r.ptr == token + length && r.ec == std::errc::result_out_of_range) {
                // Below the smallest normal number: what strtod makes of it.
                token[length] = '\0';
                value = std::strtod(token, nullptr);
                ok = true;
            }
            if (type == EclType::Real) {
                // If the direct parse fails because the number is outside the range of a float,
                // the double parsed above is narrowed instead, so 1E-60 is stored as 0.
                float single = 0;
                const auto f = std::from_chars(token, token + length, single);
                // The nearest float to the text, not the double rounded again.
                if (f.ptr == token + length && f.ec == std::errc()) value = single;
                single = static_cast<float>(value);
                std::memcpy(out, &single, 4);
            } else {
                std::memcpy(out, &value, 8);
            }
        }
        if (!ok)
            return Fail(start - text, AfxTr("数组 %s 的第 %d 个值 \"%s\" 不是 %s 类型的数"), array.keyword.GetString(), v + 1,
                        Excerpt(start, p).GetString(), array.typeText.GetString());
        out += width;
    }
    // endOffset includes the blanks behind the last value, so the position is at the next header
    // or at the end of the text.
    m_nOffset = array.endOffset;
    return true;
}
