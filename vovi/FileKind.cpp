/*
 * Chooses a file's reader by testing its leading bytes first and its name second, so a binary file
 * named .GRDECL still counts as binary.
 */
#include "FileKind.h"

#include <cctype>
#include <fstream>
#include <string>

#include "DataFile.h"
#include "EclRecordFile.h"

ktFileKind DetectFileKind(const CString& pathName) {
    CString notFile;
    if (!AfxCheckRegularFile(pathName, notFile)) return ktFileKind::Torv;
    char start[EclRecordFile::nSniffBytes] = {};
    std::ifstream in(pathName.GetString(), std::ios::binary);
    in.read(start, sizeof start);
    // gcount passes on how many bytes a short file really gave; the rest of start stays zero.
    if (EclRecordFile::LooksLike(start, in.gcount())) return ktFileKind::BinaryRecords;
    std::string name = pathName.str();
    const size_t dot = name.find_last_of('.');
    std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (extension == "GRDECL") return ktFileKind::Grdecl;
    return ktFileKind::Torv;
}
