#include "ktTORVInitFile.h"

#include "Messages.h"

#include <limits>
#include <vector>

#include "TORVBlockIO.h"

ktTORVInitFile::ktTORVInitFile(const CString& pathName) : ITORVFile(pathName) {}

void ktTORVInitFile::Clear() {
    m_strTitle.Empty();
    m_pDims.Release();
    m_nCoordsSize = 0;
    m_pCoords.Release();
    m_nGBDESCSize = 0;
    m_pGBDESC.Release();
    m_properties.clear();
}

namespace {
// The checks of one record at position p, in the order natural index range,
// duplicate, connection entries; `seen` marks the natural indices of the
// records before it. False, with the reason, on the first that fails.
bool CheckRecord(TORVBlockReader& reader, const int* record, int p, int cells, int totalCells,
                const std::vector<bool>& seen) {
    const int natural = record[8];
    if (natural < 1 || natural > totalCells)
        return reader.Fail(AfxTr("GBDESC 第 %d 条记录的自然序号 %d 不在 1 到 %d 之间"), p + 1, natural, totalCells);
    if (seen[static_cast<size_t>(natural - 1)])
        return reader.Fail(AfxTr("GBDESC 第 %d 条记录的自然序号 %d 重复"), p + 1, natural);
    for (int e = 0; e < 8; ++e)
        if (record[e] < 0 || record[e] > cells)
            return reader.Fail(AfxTr("GBDESC 第 %d 条记录的连接项 %d 的值 %d 不在 0 到 %d 之间"), p + 1, e, record[e],
                               cells);
    return true;
}

// Every record's natural index (entry 8) names a cell of the grid, no cell
// twice; the connection entries 0 to 7 are 0 (none) or a 1-based position.
// Records are checked as they are read, piece by piece, while they are in
// the cache (the list is the largest block of the file): a sound record
// costs one branch besides the duplicate test (the range tests are
// unsigned, so a negative value is out of range too; unrolled, they take no
// branch at all); a faulty record is looked at again to say what is wrong
// with it.
class GBDESCCheck {
public:
    GBDESCCheck(TORVBlockReader& reader, int cells, int totalCells)
        : m_reader(reader), m_cells(cells), m_totalCells(totalCells), m_seen(static_cast<size_t>(totalCells), false) {}

    // The records from position `first` on.
    bool Check(const int* records, int first, int count) {
        const unsigned lastConnection = static_cast<unsigned>(m_cells);
        const unsigned naturals = static_cast<unsigned>(m_totalCells);
        for (int q = 0; q < count; ++q) {
            const int* record = records + static_cast<int64_t>(q) * 9;
            const unsigned natural = static_cast<unsigned>(record[8]) - 1u;
            bool bad = natural >= naturals;
#pragma GCC unroll 8
            for (int e = 0; e < 8; ++e) bad |= static_cast<unsigned>(record[e]) > lastConnection;
            if ((bad || m_seen[natural]) && !CheckRecord(m_reader, record, first + q, m_cells, m_totalCells, m_seen))
                return false;
            m_seen[natural] = true;
        }
        return true;
    }

private:
    TORVBlockReader& m_reader;
    int m_cells, m_totalCells;
    std::vector<bool> m_seen;
};
}  // namespace

bool ktTORVInitFile::Read(bool readProperties) {
    Clear();
    m_strError.Empty();
    TORVBlockReader reader;
    bool ok = [&]() {
        if (!reader.Open(m_strPathName)) return false;

        TORVBlock head;
        if (!reader.ReadBlock("INITHEAD", "INTE", 3, head)) return false;
        const int version = head.Ints()[0], cells = head.Ints()[1], nProperties = head.Ints()[2];
        if (version != nFormatVersion) return reader.Fail(AfxTr("不支持的格式版本 %d"), version);
        if (cells < 0 || nProperties < 0)
            return reader.Fail(AfxTr("文件头的单元个数 %d 或属性个数 %d 无效"), cells, nProperties);

        TORVBlock title;
        if (!reader.ReadBlock("TITLE", "CH16", -1, title)) return false;
        CString text;
        for (int i = 0; i < title.header.count; ++i)
            text += CString(title.data.get() + static_cast<int64_t>(i) * TORVBlockHeader::nStringCh16Length,
                            TORVBlockHeader::nStringCh16Length);
        m_strTitle = text.TrimRight();

        TORVBlock dims;
        if (!reader.ReadBlock("DIMENS", "INTE", 3, dims)) return false;
        int totalCells = 0;
        if (!TORVCheckDims(reader, dims.Ints(), totalCells)) return false;
        if (cells > totalCells) return reader.Fail(AfxTr("活动单元个数 %d 超过网格单元总数 %d"), cells, totalCells);

        const int64_t nodes =
            int64_t(dims.Ints()[0] + 1) * (dims.Ints()[1] + 1) * (dims.Ints()[2] + 1);
        if (3 * nodes > std::numeric_limits<int>::max()) return reader.Fail(AfxTr("网格角点个数过大"));
        TORVBlock coords;
        if (!reader.ReadBlock("COORDS", "REAL", static_cast<int>(3 * nodes), coords)) return false;

        TORVBlockHeader gbdescHeader;
        if (!reader.ReadBlockHeader("GBDESC", {"INTE"}, -1, gbdescHeader)) return false;
        if (gbdescHeader.count % 9 != 0)
            return reader.Fail(AfxTr("GBDESC 的整数个数 %d 不是 9 的倍数"), gbdescHeader.count);
        if (gbdescHeader.count / 9 != cells)
            return reader.Fail(AfxTr("GBDESC 的记录个数 %d 与文件头的活动单元个数 %d 不符"), gbdescHeader.count / 9, cells);
        AUptrArray<char> gbdesc;
        GBDESCCheck check(reader, cells, totalCells);
        const int64_t recordBytes = 9 * sizeof(int);
        if (!reader.ReadData(gbdescHeader, gbdesc, recordBytes, [&](const char* piece, int64_t offset, int64_t bytes) {
                return check.Check(reinterpret_cast<const int*>(piece), static_cast<int>(offset / recordBytes),
                                   static_cast<int>(bytes / recordBytes));
            }))
            return false;

        std::vector<AUptr<TORVPropBlock>> properties;
        for (int p = 0; p < nProperties; ++p) {
            if (!readProperties) {
                if (!TORVSkipPropBlock(reader, cells)) return false;
                continue;
            }
            AUptr<TORVPropBlock> block;
            if (!TORVReadPropBlock(reader, cells, -1, block)) return false;
            properties.push_back(block);
        }
        if (!reader.AtEnd()) {
            TORVBlockHeader dummy;
            reader.ReadHeader(dummy);  // for the offset in the message
            return reader.Fail(AfxTr("最后一个属性之后还有多余的数据"));
        }

        m_pDims = AUptrArray<int>(new int[3]{dims.Ints()[0], dims.Ints()[1], dims.Ints()[2]});
        m_nCoordsSize = coords.header.count;
        m_pCoords = coords.data;
        m_nGBDESCSize = gbdescHeader.count;
        m_pGBDESC = gbdesc;
        m_properties.swap(properties);
        return true;
    }();
    if (!ok) {
        Clear();
        m_strError = reader.GetError();
    }
    return ok;
}
