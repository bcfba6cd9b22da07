// Reading and writing the blocks of a TORV file. The reader trusts nothing
// of the file: every count is checked against the bytes left in the file
// before anything is allocated, and each block's data is read once, straight
// into the array that the caller keeps.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <initializer_list>

#include "TORVFormat.h"

class TORVBlockReader {
public:
    bool Open(const CString& pathName);

    // Reads the next header; refuses a negative count, an unknown type text
    // and data that would run past the end of the file.
    bool ReadHeader(TORVBlockHeader& header);
    // Reads the data the header announces.
    bool ReadData(const TORVBlockHeader& header, AUptrArray<char>& data);
    // The same, a few hundred kilobytes at a time, each piece (whole units of
    // `unitBytes`) handed to `visit` with its offset in the data while it is
    // still in the cache; false from `visit` ends the read with false.
    bool ReadData(const TORVBlockHeader& header, AUptrArray<char>& data, int64_t unitBytes,
                  const std::function<bool(const char* piece, int64_t offset, int64_t bytes)>& visit);
    // Passes over it by seeking, without reading it.
    bool SkipData(const TORVBlockHeader& header);

    // Header and data of the next block, which must carry `name` and one of
    // `types`; `count` >= 0 demands that element count (checked before the
    // data is read).
    bool ReadBlock(const CString& name, std::initializer_list<const char*> types, int count, TORVBlock& block);
    bool ReadBlock(const CString& name, const char* type, int count, TORVBlock& block) {
        return ReadBlock(name, {type}, count, block);
    }
    bool ReadBlockHeader(const CString& name, std::initializer_list<const char*> types, int count,
                         TORVBlockHeader& header);

    bool AtEnd() const { return m_nOffset == m_nSize; }
    int64_t GetOffset() const { return m_nOffset; }
    int64_t GetSize() const { return m_nSize; }

    // Records the reason of a failure (with the path and the offset of the
    // block being read) and returns false.
    bool Fail(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    const CString& GetError() const { return m_strError; }

private:
    std::ifstream m_file;
    CString m_strPathName;
    int64_t m_nSize = 0;
    int64_t m_nOffset = 0;
    int64_t m_nBlockOffset = 0;
    CString m_strError;
};

class TORVBlockWriter {
public:
    bool Open(const CString& pathName);
    bool Close();

    void WriteHeader(const CString& name, int count, const char* type);
    void WriteInts(const int* values, int64_t count);
    void WriteFloats(const float* values, int64_t count);
    // Texts blank-padded to `width` bytes each (8 for "CHAR", 16 for "CH16").
    void WriteTexts(const CString* texts, int count, int width);

    // Whole blocks.
    void WriteIntBlock(const CString& name, const int* values, int count);
    void WriteFloatBlock(const CString& name, const float* values, int count);
    void WriteTextBlock(const CString& name, const char* type, const CString* texts, int count);
    void WriteRawBlock(const CString& name, const char* type, int count, const char* bytes, int64_t byteCount);

    bool Good() const { return static_cast<bool>(m_file); }
    const CString& GetError() const { return m_strError; }

private:
    std::ofstream m_file;
    CString m_strPathName;
    CString m_strError;
};

// A property as two blocks: "PROPHEAD" (CH16: name, unit) and the data block
// named by the first 8 characters of the property name ("INTE" or "REAL",
// `cells` values).
CString TORVPropDataName(const CString& propertyName);
bool TORVReadPropBlock(TORVBlockReader& reader, int cells, int timeStep, AUptr<TORVPropBlock>& block);
// The same checks of the two headers, the data passed over unread.
bool TORVSkipPropBlock(TORVBlockReader& reader, int cells);
void TORVWritePropBlock(TORVBlockWriter& writer, const TORVPropBlock& block);
// NX, NY, NZ each at least 1 and NX·NY·NZ within int; `total` gets the product.
bool TORVCheckDims(TORVBlockReader& reader, const int* dims, int& total);

// Big-endian hosts swap 4-byte values between file and memory.
void TORVSwap4(char* bytes, int64_t count);
bool TORVHostIsLittleEndian();
