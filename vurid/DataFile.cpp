/*
 * Screens a path by its file type and reads a stream's lines byte by byte under a length limit.
 */
#include "DataFile.h"
#include "Messages.h"

#include <sys/stat.h>

bool AfxCheckRegularFile(const CString& path, CString& error) {
    struct stat info;
    if (::stat(path.GetString(), &info) != 0) return true;
    if (S_ISREG(info.st_mode)) return true;
    error.Format(AfxTr("文件 %s 不是普通文件"), path.GetString());
    return false;
}

DataLine AfxReadDataLine(std::istream& in, std::string& line, size_t maxBytes) {
    line.clear();
    // The true argument keeps leading blanks; a stream already at its end fails here.
    std::istream::sentry guard(in, true);
    if (!guard) return DataLine::End;
    std::streambuf* buffer = in.rdbuf();
    bool any = false;
    for (;;) {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            return any ? DataLine::Line : DataLine::End;
        }
        if (c == '\n') return DataLine::Line;
        // Tested after the line end, so exactly maxBytes bytes still pass: with a limit of 3,
        // "abcd" gives TooLong, "abc" in line and the "d" consumed.
        if (line.size() >= maxBytes) return DataLine::TooLong;
        line += static_cast<char>(c);
        any = true;
    }
}

CString AfxLineTooLongMessage(const CString& path, int lineNumber, size_t maxBytes) {
    return FormatString(AfxTr("文件 %s 第 %d 行超过 %zu 字节"), path.GetString(), lineNumber, maxBytes);
}
