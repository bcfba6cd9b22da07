/*
 * Reads the file in one forward pass. The header block fixes the grid dimensions, the active-cell
 * count and the number of steps; each step then brings its integer parameters, texts, reals,
 * property blocks and well tables, in that order. The integer parameters are read and checked
 * first because the expected sizes of later blocks are computed from them. Steps gather in a local
 * vector that is swapped into the object only after the last check, so a failed read leaves the
 * object empty but for the reader's error text.
 */
#include "ktTORVRecurrentFile.h"

#include "Messages.h"

#include <limits>

#include "TORVBlockIO.h"

namespace ip = TORVIntePar;

ktTORVRecurrentFile::ktTORVRecurrentFile(const CString& pathName) : ITORVFile(pathName) {}

// Leaves m_strError alone: Read empties it at the start and sets it after a failure.
void ktTORVRecurrentFile::Clear() {
    m_nCells = 0;
    m_nDims[0] = m_nDims[1] = m_nDims[2] = 0;
    m_steps.clear();
}

namespace {
// The expected element count of a table, or -1 when it does not fit an int.
// The factors (not negative) come from the file: each step is checked before
// it is multiplied, since three of them can overflow even 64 bits.
int TableCount(int64_t a, int64_t b, int64_t c = 1) {
    const int64_t limit = std::numeric_limits<int>::max();
    // Answering zero first also keeps the two divisions below from dividing by zero.
    if (a == 0 || b == 0 || c == 0) return 0;
    // The limit is divided rather than the factors multiplied, and a * b is formed only once a <=
    // limit / b holds. For a = b = 50000, limit / b is 42949, so the result is -1.
    if (a < 0 || b < 0 || c < 0 || a > limit / b || a * b > limit / c) return -1;
    return static_cast<int>(a * b * c);
}

// Grid positions are 1-based with the upper bound included: in a 10 x 5 x 3 grid (10, 5, 3) passes
// and (0, 1, 1) does not.
bool InGrid(const int* ijk, const int* dims) {
    for (int d = 0; d < 3; ++d)
        if (ijk[d] < 1 || ijk[d] > dims[d]) return false;
    return true;
}

// Read refuses an array shorter than ip::MinSize before this function indexes p. The step comes in
// 0-based and is reported 1-based.
bool CheckIntePar(TORVBlockReader& reader, const int* p, const int* dims, int cells, int step) {
    if (p[ip::NX] != dims[0] || p[ip::NY] != dims[1] || p[ip::NZ] != dims[2])
        return reader.Fail(AfxTr("第 %d 个时间步的网格维数与文件头不符"), step + 1);
    if (p[ip::Cells] != cells)
        return reader.Fail(AfxTr("第 %d 个时间步的活动单元个数 %d 与文件头的 %d 不符"), step + 1, p[ip::Cells], cells);
    if (p[ip::Properties] < 0) return reader.Fail(AfxTr("第 %d 个时间步的属性个数 %d 无效"), step + 1, p[ip::Properties]);
    // CheckWellTables reads entries 0 to 4 of a well record and 1 to 3 of a perforation record, so
    // the description widths have a minimum. The dynamic widths may be 0, which makes their tables
    // empty.
    if (p[ip::WellDescWidth] < ip::MinWellDescWidth || p[ip::PerfDescWidth] < ip::MinPerfDescWidth ||
        p[ip::WellDynWidth] < 0 || p[ip::PerfDynWidth] < 0)
        return reader.Fail(AfxTr("第 %d 个时间步的井表记录宽度 %d, %d, %d, %d 无效"), step + 1, p[ip::WellDescWidth],
                           p[ip::PerfDescWidth], p[ip::WellDynWidth], p[ip::PerfDynWidth]);
    const int wells = p[ip::Wells], slots = p[ip::MaxPerfs], perfs = p[ip::TotalPerfs];
    // The product is taken in 64 bits because two large ints could overflow. With 3 wells of 4
    // slots, at most 12 perforations are accepted.
    if (wells < 0 || slots < 0 || perfs < 0 || int64_t(perfs) > int64_t(wells) * slots)
        return reader.Fail(AfxTr("第 %d 个时间步的井数 %d、单井最大射孔数 %d 或射孔总数 %d 无效"), step + 1, wells, slots,
                           perfs);
    TORVDate date(p[ip::Year], p[ip::Month], p[ip::Day]);
    if (!date.IsValid())
        return reader.Fail(AfxTr("第 %d 个时间步的日期 %d-%d-%d 不是有效日期"), step + 1, date.year, date.month, date.day);
    return true;
}

// Cells of the wells and open perforation slots lie in the grid; the
// perforation counts fit the slots and add up to the total.
bool CheckWellTables(TORVBlockReader& reader, const int* p, const TORVWELL& well, const int* dims, int step) {
    const int wells = p[ip::Wells], slots = p[ip::MaxPerfs];
    const int descWidth = p[ip::WellDescWidth], perfWidth = p[ip::PerfDescWidth];
    const int* desc = well.data[TORVWELL::nWellDesc].as<int>();
    const int* perf = well.data[TORVWELL::nPerfDesc].as<int>();
    int64_t total = 0;
    for (int w = 0; w < wells; ++w) {
        const int* record = desc + int64_t(w) * descWidth;
        if (!InGrid(record, dims))
            return reader.Fail(AfxTr("第 %d 个时间步第 %d 口井的网格位置 (%d, %d, %d) 不在网格内"), step + 1, w + 1,
                               record[0], record[1], record[2]);
        // This count bounds the inner loop, so it must be checked before any slot is touched.
        // Slots past the count are unused and not looked at.
        if (record[4] < 0 || record[4] > slots)
            return reader.Fail(AfxTr("第 %d 个时间步第 %d 口井的射孔数 %d 不在 0 到 %d 之间"), step + 1, w + 1, record[4],
                               slots);
        total += record[4];
        for (int s = 0; s < record[4]; ++s) {
            // Each well owns `slots` records, used or not. With 4 slots and a width of 5, slot s =
            // 1 of well w = 2 starts at (2 * 4 + 1) * 5 = 45.
            const int* slot = perf + (int64_t(w) * slots + s) * perfWidth;
            if (!InGrid(slot + 1, dims))
                return reader.Fail(AfxTr("第 %d 个时间步第 %d 口井第 %d 个射孔的网格位置 (%d, %d, %d) 不在网格内"),
                                   step + 1, w + 1, s + 1, slot[1], slot[2], slot[3]);
        }
    }
    if (total != p[ip::TotalPerfs])
        return reader.Fail(AfxTr("第 %d 个时间步各井射孔数之和 %lld 与射孔总数 %d 不符"), step + 1,
                           static_cast<long long>(total), p[ip::TotalPerfs]);
    return true;
}
}  // namespace

bool ktTORVRecurrentFile::Read() {
    Clear();
    m_strError.Empty();
    TORVBlockReader reader;
    std::vector<TimeStep> steps;
    // The lambda lets each check leave with a plain return, while the cleanup and the error text
    // are handled once, after it.
    bool ok = [&]() {
        if (!reader.Open(m_strPathName)) return false;
        TORVBlock head;
        if (!reader.ReadBlock("RECUHEAD", "INTE", 6, head)) return false;
        // h and dims point into head's data, so head has to live until the dimensions are copied
        // at the end.
        const int* h = head.Ints();
        if (h[0] != nFormatVersion) return reader.Fail(AfxTr("不支持的格式版本 %d"), h[0]);
        int totalCells = 0;
        if (!TORVCheckDims(reader, h + 1, totalCells)) return false;
        const int* dims = h + 1;
        const int cells = h[4], nSteps = h[5];
        if (cells < 0 || cells > totalCells)
            return reader.Fail(AfxTr("活动单元个数 %d 不在 0 到 %d 之间"), cells, totalCells);
        if (nSteps < 0) return reader.Fail(AfxTr("时间步个数 %d 无效"), nSteps);

        for (int i = 0; i < nSteps; ++i) {
            TimeStep step;
            // Sized once, before `inte` and `real` are taken as references to its elements;
            // resizing it later in the step could leave them dangling.
            step.record.blocks.resize(TORVRECNUM::nBlocks);
            TORVBlock& inte = step.record.blocks[TORVRECNUM::nIntePar];
            // With -1 no length is demanded, so the header is read on its own and its count tested
            // before the data is loaded and indexed.
            if (!reader.ReadBlockHeader("INTEPARS", {"INTE"}, -1, inte.header)) return false;
            if (inte.header.count < ip::MinSize)
                return reader.Fail(AfxTr("整数参数数组只有 %d 个元素，至少应有 %d 个"), inte.header.count, ip::MinSize);
            if (!reader.ReadData(inte.header, inte.data)) return false;
            const int* p = inte.Ints();
            if (!CheckIntePar(reader, p, dims, cells, i)) return false;
            step.timeStep = p[ip::TimeStep];
            step.date = TORVDate(p[ip::Year], p[ip::Month], p[ip::Day]);

            const int wells = p[ip::Wells], slots = p[ip::MaxPerfs];
            // Names, then units, of the well and perforation dynamic values.
            const int charCount = TableCount(2, int64_t(p[ip::WellDynWidth]) + p[ip::PerfDynWidth]);
            // Widths of 3 and 2 give 2 * (3 + 2) = 10 texts. The widths are added in 64 bits, so
            // the sum cannot wrap before TableCount tests it.
            if (charCount < 0) return reader.Fail(AfxTr("字符参数数组的大小超出范围"));
            if (!reader.ReadBlock("CHARPARS", "CHAR", charCount, step.record.blocks[TORVRECNUM::nCharPar]))
                return false;
            TORVBlock& real = step.record.blocks[TORVRECNUM::nRealPar];
            if (!reader.ReadBlockHeader("REALPARS", {"REAL"}, -1, real.header)) return false;
            // GetElapsedDays reads entry 0 of this block without a test of its own.
            if (real.header.count < 1) return reader.Fail(AfxTr("实数参数数组为空"));
            if (!reader.ReadData(real.header, real.data)) return false;

            for (int j = 0; j < p[ip::Properties]; ++j) {
                AUptr<TORVPropBlock> block;
                if (!TORVReadPropBlock(reader, cells, step.timeStep, block)) return false;
                step.properties.push_back(block);
            }

            // `names`, `types` and `counts` run in parallel in file order, and b also indexes
            // step.well, so their order must agree with the TORVWELL indices that CheckWellTables
            // uses.
            static const char* const names[TORVWELL::nBlocks] = {"WELLAUX", "WELLDESC", "PERFDESC", "WELLDYN",
                                                                  "PERFDYN"};
            static const char* const types[TORVWELL::nBlocks] = {"CHAR", "INTE", "INTE", "REAL", "REAL"};
            // With 4 wells, 10 slots and a perforation width of 5, PERFDESC must hold 200
            // integers. With no wells the counts are all 0, yet the five blocks are still read.
            const int counts[TORVWELL::nBlocks] = {
                TableCount(wells, TORVWELL::nNameTexts),
                TableCount(wells, p[ip::WellDescWidth]),
                TableCount(wells, slots, p[ip::PerfDescWidth]),
                TableCount(wells, p[ip::WellDynWidth]),
                TableCount(wells, slots, p[ip::PerfDynWidth])};
            for (int b = 0; b < TORVWELL::nBlocks; ++b) {
                if (counts[b] < 0) return reader.Fail(AfxTr("井表 %s 的大小超出范围"), names[b]);
                TORVBlock block;
                if (!reader.ReadBlock(names[b], types[b], counts[b], block)) return false;
                step.well.header[b] = block.header;
                step.well.data[b] = block.data;
            }
            if (!CheckWellTables(reader, p, step.well, dims, i)) return false;
            // The step is moved, so p and `inte` must not be used past this point.
            steps.push_back(std::move(step));
        }
        if (!reader.AtEnd()) {
            TORVBlockHeader dummy;
            // Called only to move the reader on, for the message; its result does not matter.
            reader.ReadHeader(dummy);
            return reader.Fail(AfxTr("最后一个时间步之后还有多余的数据"));
        }
        m_nCells = cells;
        for (int d = 0; d < 3; ++d) m_nDims[d] = dims[d];
        return true;
    }();
    if (ok) {
        m_steps.swap(steps);
    } else {
        Clear();
        m_strError = reader.GetError();
    }
    return ok;
}
