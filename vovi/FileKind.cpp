/*
 * Sorts files by their first 64 bytes and explains a start that fits no known format. Both
 * functions hand those bytes to the record reader's own tests, so detection and message agree on
 * what a record file looks like. The name is consulted only when the content does not decide.
 */
#include "FileKind.h"

#include "Messages.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>

#include "DataFile.h"
#include "EclRecordFile.h"

ktFileKind DetectFileKind(const CString& pathName) {
    CString notFile;
    if (!AfxCheckRegularFile(pathName, notFile)) return ktFileKind::Torv;
    // A file shorter than the buffer makes read fail, yet gcount still tells how many bytes
    // arrived; after a failed open it is 0.
    char start[EclRecordFile::nFormattedSniffBytes] = {};
    std::ifstream in(pathName.GetString(), std::ios::binary);
    in.read(start, sizeof start);
    // Content goes before the name: a record file named X.GRDECL is still read as records.
    if (EclRecordFile::LooksLike(start, in.gcount()) || EclRecordFile::LooksFormatted(start, in.gcount()))
        return ktFileKind::BinaryRecords;
    std::string name = pathName.str();
    const size_t dot = name.find_last_of('.');
    std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    // toupper is undefined for negative values, which bytes above 0x7F would be where char is
    // signed.
    for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (extension == "GRDECL") return ktFileKind::Grdecl;
    return ktFileKind::Torv;
}

namespace {

// A TORV block header: an 8-character name, a little-endian count and one
// of the block types.
bool LooksLikeTorv(const unsigned char* b, std::streamsize n) {
    // Name at 0 to 7, count at 8 to 11, type at 12 to 15; the count is not tested.
    if (n < 16) return false;
    for (int c = 0; c < 8; ++c)
        if (b[c] < 0x20 || b[c] > 0x7E) return false;
    const std::string type(reinterpret_cast<const char*>(b) + 12, 4);
    return type == "INTE" || type == "REAL" || type == "CHAR" || type == "CH16";
}

}  // namespace

CString DescribeForeignFileStart(const CString& pathName) {
    CString notFile;
    if (!AfxCheckRegularFile(pathName, notFile)) return CString();  // the reader said so
    unsigned char start[64] = {};
    std::ifstream in(pathName.GetString(), std::ios::binary);
    // Without this, a file that cannot be opened would yield 0 bytes and be reported as empty.
    if (!in) return CString();
    in.read(reinterpret_cast<char*>(start), sizeof start);
    const std::streamsize n = in.gcount();
    if (n == 0) return AfxTr("文件为空");
    if (LooksLikeTorv(start, n) || EclRecordFile::LooksLike(reinterpret_cast<const char*>(start), n) ||
        EclRecordFile::LooksFormatted(reinterpret_cast<const char*>(start), n))
        return CString();
    // Text: printable ASCII, white space or the bytes of UTF-8 and GB2312.
    bool text = true;
    // Bytes from 0x80 up pass because they are unsigned here; a single other control byte, such as
    // 0, sends the whole start to the hexadecimal form.
    for (std::streamsize c = 0; c < n; ++c)
        if (start[c] < 0x20 && start[c] != '\n' && start[c] != '\r' && start[c] != '\t') text = false;
    if (text) {
        std::string line;
        // Quotes the first line only, up to 40 bytes; a file starting with a line break gives an
        // empty quote.
        for (std::streamsize c = 0; c < n && start[c] != '\n' && start[c] != '\r' && line.size() < 40; ++c)
            line += static_cast<char>(start[c]);
        return FormatString(AfxTr("文件开头是文本 \"%s\"，不是 TORV 块、二进制记录或格式化记录文件的开头"), line.c_str());
    }
    std::string hex;
    for (std::streamsize c = 0; c < std::min<std::streamsize>(n, 16); ++c)
        hex += FormatString(c ? " %02X" : "%02X", start[c]).str();
    return FormatString(AfxTr("文件开头的字节是 %s，不是 TORV 块、二进制记录或格式化记录文件的开头"), hex.c_str());
}
