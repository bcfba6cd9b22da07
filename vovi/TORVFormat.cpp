/*
 * Reads and writes files made of blocks, each a fixed-size header (name, element count, type)
 * followed by that many elements, with numbers stored little-endian. The reader takes blocks in
 * file order: a header read must be followed by reading or skipping its data, because the next
 * header is taken from wherever the stream then stands. ReadHeader bounds the data size by the
 * bytes left, and the data methods rely on that. Failures go through Fail, which stores the
 * message and yields false. The property functions at the end combine these calls into a two-block
 * form, and the date arithmetic at the top stands alone.
 */
#include "TORVBlockIO.h"

#include "Messages.h"

#include "LargeArray.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "DataFile.h"

// ---------------------------------------------------------------- TORVDate

namespace {
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month indexes the table directly, so it must already be 1 to 12.
int DaysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}
}  // namespace

// The order of the tests matters: the month is known to be in range before DaysInMonth uses it as
// an index.
bool TORVDate::IsValid() const {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

// Counts days from 1 January of year 1, which is day 0, so differences between two results are
// days between dates. For 1 March 2000 the 1999 full years give 729635 + 499 - 19 + 4 = 730119,
// January and February add 31 + 29, and the day adds 0: 730179.
long TORVDate::DayNumber() const {
    long y = year - 1;
    long days = y * 365 + y / 4 - y / 100 + y / 400;
    for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
    return days + day - 1;
}

// Works on a running month index and then cuts the day to the length of the target month. 31
// January 2023 plus 1 gives index 24277, hence year 2023, month 2, and day 28. The cut is not
// undone by a further call (28 February plus 1 is 28 March), so a monthly series keeps its day
// only when each date is computed from the first one.
TORVDate TORVDate::AddMonths(int months) const {
    int index = year * 12 + (month - 1) + months;
    TORVDate result(index / 12, index % 12 + 1, day);
    result.day = std::min(day, DaysInMonth(result.year, result.month));
    return result;
}

// --------------------------------------------------------- headers, blocks

int TORVBlockHeader::ElementSize(const CString& type) {
    if (type == "INTE" || type == "REAL") return 4;
    if (type == "CHAR") return nStringLength;
    if (type == "CH16") return nStringCh16Length;
    return 0;
}

namespace {
// Fixed-width text without its trailing padding (blanks or zero bytes).
CString TrimmedText(const char* text, int width) {
    int n = width;
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
    return CString(text, n);
}
}  // namespace

CString TORVBlock::GetText(int i) const {
    // A width of 4 means numbers and 0 an unknown type; neither holds text, so both throw, as does
    // an index outside the block.
    int width = header.GetElementSize();
    if (width <= 4 || i < 0 || i >= header.count) throw CInvalidArgException();
    // The offset is computed in 64 bits because a large count times the text width can exceed int.
    return TrimmedText(data.get() + static_cast<int64_t>(i) * width, width);
}

bool TORVHostIsLittleEndian() {
    const uint32_t probe = 1;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

// Reverses each 4-byte value in place. The same call converts in either direction, so applying it
// twice restores the data.
void TORVSwap4(char* bytes, int64_t count) {
    for (int64_t i = 0; i < count; ++i, bytes += 4) {
        std::swap(bytes[0], bytes[3]);
        std::swap(bytes[1], bytes[2]);
    }
}

// --------------------------------------------------------- TORVBlockReader

bool TORVBlockReader::Open(const CString& pathName) {
    m_strPathName = pathName;
    m_nOffset = m_nBlockOffset = m_nSize = 0;
    if (!AfxCheckRegularFile(pathName, m_strError)) return false;
    m_file.open(pathName.GetString(), std::ios::binary);
    if (!m_file) return Fail(AfxTr("无法打开文件"));
    m_file.seekg(0, std::ios::end);
    std::streamoff size = m_file.tellg();
    m_file.seekg(0, std::ios::beg);
    if (size < 0 || !m_file) return Fail(AfxTr("无法读取文件长度"));
    m_nSize = size;
    return true;
}

// The offset reported is where the current block's header starts, not where reading stopped. The
// reason is formatted first and then passed as an argument, so a percent sign in a block name
// cannot act as a format. The constant false lets callers write "return Fail(...)".
bool TORVBlockReader::Fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    CString reason;
    reason.FormatV(format, args);
    va_end(args);
    m_strError.Format(AfxTr("文件 %s 偏移 %lld：%s"), m_strPathName.GetString(), static_cast<long long>(m_nBlockOffset),
                      reason.GetString());
    return false;
}

bool TORVBlockReader::ReadHeader(TORVBlockHeader& header) {
    // Set before the first check so that a failure in this header or later in its data names this
    // block.
    m_nBlockOffset = m_nOffset;
    if (m_nSize - m_nOffset < TORVBlockHeader::nHeaderBytes)
        return Fail(m_nOffset == m_nSize ? AfxTr("文件在此结束，缺少数据块") : AfxTr("数据块头不完整，文件被截断"));
    char raw[TORVBlockHeader::nHeaderBytes];
    if (!m_file.read(raw, sizeof raw)) return Fail(AfxTr("读取数据块头失败"));
    // The offset is counted by hand beside the stream position; each read or skip must advance
    // both alike, since the size checks and AtEnd use only the counter.
    m_nOffset += sizeof raw;

    int32_t count;
    std::memcpy(&count, raw + TORVBlockHeader::nStringLength, 4);
    if (!TORVHostIsLittleEndian()) TORVSwap4(reinterpret_cast<char*>(&count), 1);
    header.name = TrimmedText(raw, TORVBlockHeader::nStringLength);
    header.type = CString(raw + TORVBlockHeader::nStringLength + 4, TORVBlockHeader::nTypeLength);
    header.count = count;

    int size = header.GetElementSize();
    // Must come before the length check: an unknown type has element size 0, which would make any
    // count appear to fit.
    if (size == 0) return Fail(AfxTr("数据块 %s 的类型 \"%s\" 未知"), header.name.GetString(), header.type.GetString());
    if (count < 0) return Fail(AfxTr("数据块 %s 的元素个数 %d 为负"), header.name.GetString(), count);
    // The product is taken in 64 bits so it cannot wrap. With 3999 bytes left, a REAL block of
    // 1000 elements needs 4000 and is refused.
    if (static_cast<int64_t>(count) * size > m_nSize - m_nOffset)
        return Fail(AfxTr("数据块 %s 的元素个数 %d 超出文件的剩余长度 %lld 字节"), header.name.GetString(), count,
                    static_cast<long long>(m_nSize - m_nOffset));
    return true;
}

bool TORVBlockReader::ReadData(const TORVBlockHeader& header, AUptrArray<char>& data) {
    int64_t bytes = static_cast<int64_t>(header.count) * header.GetElementSize();
    // ReadHeader has bounded the size by the file's length.
    data = AfxNewLargeArray(static_cast<size_t>(bytes));
    if (!data) return Fail(AfxTr("内存不足，无法读取数据块 %s"), header.name.GetString());
    char* array = data.get();
    if (bytes > 0 && !m_file.read(array, bytes)) {
        // Drops the partly filled array so the caller is not left with data that looks complete.
        data.Release();
        return Fail(AfxTr("读取数据块 %s 的数据失败"), header.name.GetString());
    }
    m_nOffset += bytes;
    // Only the 4-byte number types depend on byte order; text is kept as it was read.
    if (!TORVHostIsLittleEndian() && header.GetElementSize() == 4) TORVSwap4(array, header.count);
    return true;
}

bool TORVBlockReader::ReadData(const TORVBlockHeader& header, AUptrArray<char>& data, int64_t unitBytes,
                               const std::function<bool(const char*, int64_t, int64_t)>& visit) {
    const int64_t bytes = static_cast<int64_t>(header.count) * header.GetElementSize();
    data = AfxNewLargeArray(static_cast<size_t>(bytes));
    if (!data) return Fail(AfxTr("内存不足，无法读取数据块 %s"), header.name.GetString());
    // Rounds 256 KB down to whole units, but takes at least one. Units of 4800 bytes give 54 *
    // 4800 = 259200 bytes per piece; a unit of 300000 bytes is read by itself. The unit must be
    // positive, and the last piece may be shorter.
    const int64_t pieceBytes = std::max<int64_t>(1, (int64_t(256) << 10) / unitBytes) * unitBytes;
    for (int64_t done = 0; done < bytes;) {
        const int64_t n = std::min(pieceBytes, bytes - done);
        char* piece = data.get() + done;
        if (!m_file.read(piece, n)) {
            data.Release();
            return Fail(AfxTr("读取数据块 %s 的数据失败"), header.name.GetString());
        }
        m_nOffset += n;
        // Swapped before the visit, so the callback sees values in host order.
        if (!TORVHostIsLittleEndian() && header.GetElementSize() == 4) TORVSwap4(piece, n / 4);
        if (!visit(piece, done, n)) {
            data.Release();
            // No message is recorded here, so a callback that refuses a piece has to report the
            // reason itself. The reader then stands inside the block's data, not at a header.
            return false;
        }
        done += n;
    }
    return true;
}

bool TORVBlockReader::SkipData(const TORVBlockHeader& header) {
    // ReadHeader has bounded the size by the file's length.
    const int64_t bytes = static_cast<int64_t>(header.count) * header.GetElementSize();
    // Seeking beyond the end of a file need not fail, so a truncated block is caught by the length
    // check in ReadHeader rather than here.
    m_file.seekg(bytes, std::ios::cur);
    if (!m_file) return Fail(AfxTr("跳过数据块 %s 的数据失败"), header.name.GetString());
    m_nOffset += bytes;
    return true;
}

// The header is consumed even when name, type or count does not match, so a caller cannot retry
// the same block under another name. A negative count accepts whatever number of elements the file
// gives.
bool TORVBlockReader::ReadBlockHeader(const CString& name, std::initializer_list<const char*> types, int count,
                                      TORVBlockHeader& header) {
    if (!ReadHeader(header)) return false;
    if (header.name != name)
        return Fail(AfxTr("此处应为数据块 %s，实际是 %s"), name.GetString(), header.name.GetString());
    bool typeOk = false;
    for (const char* t : types) typeOk = typeOk || header.type == t;
    if (!typeOk && types.size() == 2)
        return Fail(AfxTr("数据块 %s 的类型 \"%s\" 不是 %s或%s"), name.GetString(), header.type.GetString(),
                    types.begin()[0], types.begin()[1]);
    if (!typeOk)
        return Fail(AfxTr("数据块 %s 的类型 \"%s\" 不是 %s"), name.GetString(), header.type.GetString(),
                    types.size() ? types.begin()[0] : "");
    if (count >= 0 && header.count != count)
        return Fail(AfxTr("数据块 %s 的元素个数 %d 与应有的 %d 不符"), name.GetString(), header.count, count);
    return true;
}

bool TORVBlockReader::ReadBlock(const CString& name, std::initializer_list<const char*> types, int count,
                                TORVBlock& block) {
    // The data is allocated and read only after the header has passed every check.
    return ReadBlockHeader(name, types, count, block.header) && ReadData(block.header, block.data);
}

// --------------------------------------------------------- TORVBlockWriter

bool TORVBlockWriter::Open(const CString& pathName) {
    m_strPathName = pathName;
    m_file.open(pathName.GetString(), std::ios::binary | std::ios::trunc);
    if (!m_file) {
        m_strError.Format(AfxTr("无法创建文件 %s"), pathName.GetString());
        return false;
    }
    return true;
}

// The write methods return nothing, but a failed write leaves its error set in the stream. Testing
// the stream after closing therefore reports earlier failures as well as one in the final flush,
// which makes this result the one that tells whether the file is complete.
bool TORVBlockWriter::Close() {
    m_file.close();
    if (!m_file) {
        m_strError.Format(AfxTr("写文件 %s 失败"), m_strPathName.GetString());
        return false;
    }
    return true;
}

namespace {
// Longer text is cut to the width and shorter text is padded with blanks, which TrimmedText
// removes on reading. The width must fit the 64-byte buffer.
void PutFixed(std::ofstream& out, const CString& text, int width) {
    char buffer[64];
    std::memset(buffer, ' ', sizeof buffer);
    std::memcpy(buffer, text.GetString(), static_cast<size_t>(std::min(text.GetLength(), width)));
    out.write(buffer, width);
}

void PutValues(std::ofstream& out, const char* bytes, int64_t count) {
    if (TORVHostIsLittleEndian()) {
        out.write(bytes, count * 4);
        return;
    }
    // The caller's values are const, so a big-endian host swaps a copy, at most 65536 values at a
    // time to keep the extra memory small.
    std::vector<char> chunk;
    for (int64_t done = 0; done < count;) {
        int64_t n = std::min<int64_t>(count - done, 1 << 16);
        chunk.assign(bytes + done * 4, bytes + (done + n) * 4);
        TORVSwap4(chunk.data(), n);
        out.write(chunk.data(), n * 4);
        done += n;
    }
}
}  // namespace

void TORVBlockWriter::WriteHeader(const CString& name, int count, const char* type) {
    PutFixed(m_file, name, TORVBlockHeader::nStringLength);
    int32_t value = count;
    PutValues(m_file, reinterpret_cast<const char*>(&value), 1);
    PutFixed(m_file, type, TORVBlockHeader::nTypeLength);
}

void TORVBlockWriter::WriteInts(const int* values, int64_t count) {
    PutValues(m_file, reinterpret_cast<const char*>(values), count);
}

void TORVBlockWriter::WriteFloats(const float* values, int64_t count) {
    PutValues(m_file, reinterpret_cast<const char*>(values), count);
}

void TORVBlockWriter::WriteTexts(const CString* texts, int count, int width) {
    for (int i = 0; i < count; ++i) PutFixed(m_file, texts[i], width);
}

void TORVBlockWriter::WriteIntBlock(const CString& name, const int* values, int count) {
    WriteHeader(name, count, "INTE");
    WriteInts(values, count);
}

void TORVBlockWriter::WriteFloatBlock(const CString& name, const float* values, int count) {
    WriteHeader(name, count, "REAL");
    WriteFloats(values, count);
}

void TORVBlockWriter::WriteTextBlock(const CString& name, const char* type, const CString* texts, int count) {
    WriteHeader(name, count, type);
    WriteTexts(texts, count, TORVBlockHeader::ElementSize(type));
}

// The header is written from the count alone, so byteCount must equal count times the element size
// or the following block would be read from the wrong place. Number types go through PutValues for
// the byte order.
void TORVBlockWriter::WriteRawBlock(const CString& name, const char* type, int count, const char* bytes,
                                    int64_t byteCount) {
    WriteHeader(name, count, type);
    if (TORVBlockHeader::ElementSize(type) == 4)
        PutValues(m_file, bytes, byteCount / 4);
    else
        m_file.write(bytes, byteCount);
}

// ------------------------------------------------------ shared block forms

CString TORVPropDataName(const CString& propertyName) {
    // Names that agree in their first 8 characters share a data block name: PERMEABILITY_X and
    // PERMEABILITY_Y both give PERMEABI, and the PROPHEAD block tells them apart. Trimming is
    // needed because the reader strips padding: "PRESSUR 2" is cut to "PRESSUR " and has to
    // compare equal to "PRESSUR".
    CString name = propertyName.Left(TORVBlockHeader::nStringLength);
    return name.TrimRight();
}

bool TORVReadPropBlock(TORVBlockReader& reader, int cells, int timeStep, AUptr<TORVPropBlock>& block) {
    TORVBlock head;
    // Demanding exactly two CH16 elements guarantees that both GetText calls below are in range.
    if (!reader.ReadBlock("PROPHEAD", "CH16", 2, head)) return false;
    // Filled locally and handed over only at the end, so the caller's block is unchanged after a
    // failure.
    AUptr<TORVPropBlock> prop = MakeAUptr<TORVPropBlock>();
    prop->name = head.GetText(0);
    prop->unit = head.GetText(1);
    prop->timeStep = timeStep;
    if (prop->name.IsEmpty()) return reader.Fail(AfxTr("属性名为空"));
    TORVBlockHeader header;
    if (!reader.ReadBlockHeader(TORVPropDataName(prop->name), {"INTE", "REAL"}, cells, header))
        return false;
    if (!reader.ReadData(header, prop->data)) return false;
    prop->type = header.type;
    prop->count = header.count;
    block = prop;
    return true;
}

// The PROPHEAD data still has to be read, since the expected name of the second block derives from
// it; only the cell values are passed over.
bool TORVSkipPropBlock(TORVBlockReader& reader, int cells) {
    TORVBlock head;
    if (!reader.ReadBlock("PROPHEAD", "CH16", 2, head)) return false;
    const CString name = head.GetText(0);
    if (name.IsEmpty()) return reader.Fail(AfxTr("属性名为空"));
    TORVBlockHeader header;
    return reader.ReadBlockHeader(TORVPropDataName(name), {"INTE", "REAL"}, cells, header) &&
           reader.SkipData(header);
}

void TORVWritePropBlock(TORVBlockWriter& writer, const TORVPropBlock& block) {
    const CString head[2] = {block.name, block.unit};
    writer.WriteTextBlock("PROPHEAD", "CH16", head, 2);
    // Four bytes per value, because a property's data is INTE or REAL.
    writer.WriteRawBlock(TORVPropDataName(block.name), block.type, block.count,
                         block.data.get(), static_cast<int64_t>(block.count) * 4);
}

bool TORVCheckDims(TORVBlockReader& reader, const int* dims, int& total) {
    int64_t product = 1;
    for (int d = 0; d < 3; ++d) {
        if (dims[d] < 1) return reader.Fail(AfxTr("网格维数 %d x %d x %d 无效"), dims[0], dims[1], dims[2]);
        product *= dims[d];
        // Checking after each factor keeps the 64-bit product from overflowing, as it is at most
        // the int maximum before the next multiplication. 50000 x 50000 x 1 is refused at the
        // second factor, with 2500000000 above 2147483647.
        if (product > std::numeric_limits<int>::max())
            return reader.Fail(AfxTr("网格维数 %d x %d x %d 过大"), dims[0], dims[1], dims[2]);
    }
    total = static_cast<int>(product);
    return true;
}
