/*
 * Turns a restart file, or a run of per-step files, into m_steps, one entry per report step in
 * reading order. Read picks the files through EclRestartSeries and passes them one after another
 * to ReadFile, which indexes the arrays, cuts the index into steps, checks the header, then
 * gathers the solution arrays and packs the wells into fixed-width tables. The grid size in
 * m_nDims and m_nCells is shared by the steps: the first one sets it and later ones must match. An
 * error in one step fails the whole Read and discards the steps gathered before it.
 */
#include "ktEclRestartFile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <string>

#include <dirent.h>
#include <sys/stat.h>

#include "EclRecordFile.h"

namespace ih = EclIntehead;
namespace iw = EclIwel;
namespace ic = EclIcon;

// The result goes into entry 6 of a well's WELLDESC record.
int ktEclRestartFile::StoreWellType(int fileType) {
    switch (fileType) {
        case iw::Producer: return 1;       // oil producer
        case iw::GasInjector: return 2;    // gas injector
        case iw::WaterInjector: return 3;  // water injector
        default: return 0;                 // other: an oil injector has no type of its own
    }
}

// Only an open well is open: stopped, shut and waiting for an automatic
// opening are all shut.
int ktEclRestartFile::StoreWellStatus(int fileStatus) { return fileStatus == iw::Open ? 1 : 0; }
// A positive file status counts as open; zero and negative values count as shut.
int ktEclRestartFile::StoreConnectionStatus(int fileStatus) { return fileStatus > 0 ? 1 : 0; }

namespace {

// The report step number of NAME.Xnnnn (or .xnnnn); -1 otherwise.
int SeriesNumber(const std::string& file, std::string& base) {
    // The last dot counts, so a base name may itself contain dots. The extension must be an X and
    // four digits: CASE.X0012 has its dot at 4 and a length of 10, which gives the required 6, and
    // yields 12 with the base CASE. Four digits cannot overflow the int.
    const size_t dot = file.find_last_of('.');
    if (dot == std::string::npos || file.size() - dot != 6) return -1;
    if (file[dot + 1] != 'X' && file[dot + 1] != 'x') return -1;
    int number = 0;
    for (size_t c = dot + 2; c < file.size(); ++c) {
        if (!std::isdigit(static_cast<unsigned char>(file[c]))) return -1;
        number = number * 10 + (file[c] - '0');
    }
    // The base is written only on success; a caller must not use it after -1.
    base = file.substr(0, dot);
    return number;
}

bool SameBase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    // The casts to unsigned char matter for names with bytes above 127: toupper is undefined for
    // negative values other than EOF.
    for (size_t c = 0; c < a.size(); ++c)
        if (std::toupper(static_cast<unsigned char>(a[c])) != std::toupper(static_cast<unsigned char>(b[c])))
            return false;
    return true;
}

struct Well {
    CString name[2];
    const int* iwel = nullptr;
};

}  // namespace

// Scans the folder of the given file and keeps the files that continue its series. Starting from
// CASE.X0003 beside X0001 to X0005, the result holds 3, 4 and 5. Gaps in the numbering are
// accepted.
std::vector<std::pair<int, CString>> EclRestartSeries(const CString& pathName) {
    std::vector<std::pair<int, CString>> series;
    const std::string path = pathName.str();
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string prefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base;
    const int first = SeriesNumber(slash == std::string::npos ? path : path.substr(slash + 1), base);
    if (first < 0) return series;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return series;
    while (dirent* entry = readdir(dir)) {
        std::string otherBase;
        const int number = SeriesNumber(entry->d_name, otherBase);
        // As first is at least 0 here, this test also drops the names for which SeriesNumber gave
        // -1, before their empty base is compared.
        if (number < first || !SameBase(base, otherBase)) continue;
        // Upper and lower case spellings of one step are one file.
        if (std::any_of(series.begin(), series.end(), [&](const auto& s) { return s.first == number; })) continue;
        // Without a slash in the given path the prefix is empty, so the found files stay relative
        // like the path itself.
        const std::string file = prefix + entry->d_name;
        struct stat st;
        // A folder can carry a matching name too, so only regular files are taken; stat follows
        // symbolic links, so a link to a file counts.
        if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) series.emplace_back(number, CString(file));
    }
    closedir(dir);
    // readdir promises no order, while Read relies on this one for the order of the report steps.
    std::sort(series.begin(), series.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return series;
}

ktEclRestartFile::ktEclRestartFile(const CString& pathName) : m_strPathName(pathName) {}

bool ktEclRestartFile::Read() {
    // The results of an earlier call are dropped first, so Read can be called again. An m_nCells
    // of -1 means that no step has fixed the grid yet.
    m_steps.clear();
    m_files.clear();
    m_nCells = -1;
    m_strError.Empty();
    bool ok = true;
    const auto series = EclRestartSeries(m_strPathName);
    if (series.empty()) {
        // Outside a series the file name gives no step number; -1 stays in place unless a SEQNUM
        // in the file replaces it.
        ok = ReadFile(m_strPathName, -1);
    } else {
        for (const auto& file : series)
            if (!(ok = ReadFile(file.second, file.first))) break;
    }
    // ReadFile may have added steps before it failed, and earlier files of the series theirs, so a
    // failure must empty the list here. m_strError keeps the message.
    if (!ok) {
        m_steps.clear();
        m_nCells = -1;
    }
    // Callers of GetCells get 0, not the internal -1, after a failure.
    if (m_nCells < 0) m_nCells = 0;
    return ok;
}

// Appends the steps of one file to m_steps. Arrays are picked from the index first and read only
// when needed, after the header has given the sizes to check them against.
bool ktEclRestartFile::ReadFile(const CString& path, int seriesStep) {
    EclRecordFile file;
    std::vector<EclArray> arrays;
    // Copies the message held by the file object, which ends with this call, into m_strError. That
    // is why file.Fail comes first in the comma expressions below: it sets the text, and fail()
    // then passes it on and gives the false that is returned.
    auto fail = [&]() {
        m_strError = file.GetError();
        return false;
    };
    if (!file.Open(path) || !file.Index(arrays)) return fail();
    m_files.push_back(path);
    if (arrays.empty()) return file.Fail(0, "文件中没有数组"), fail();
    // A unified file starts every step with SEQNUM; a file of a series
    // holds one step and starts with its INTEHEAD.
    const bool unified = arrays[0].keyword == "SEQNUM";
    if (!unified && arrays[0].keyword != "INTEHEAD")
        return file.Fail(0, "重启动文件应以 SEQNUM 或 INTEHEAD 开始，实际是 %s", arrays[0].keyword.GetString()), fail();

    size_t a = 0;
    // Each pass handles the arrays from a up to end. In a file that is not unified no array stops
    // the search, so the whole file is a single step.
    while (a < arrays.size()) {
        // The arrays of this step: up to the next SEQNUM.
        size_t end = a + 1;
        while (end < arrays.size() && !(unified && arrays[end].keyword == "SEQNUM")) ++end;
        TimeStep step;
        step.timeStep = seriesStep;
        const EclArray* intehead = nullptr;
        const EclArray *iwel = nullptr, *xwel = nullptr, *zwel = nullptr, *icon = nullptr;
        // Arrays between STARTSOL and ENDSOL go to solution, other unrecognised ones to loose.
        // Which list is used can be decided only after the whole step has been scanned.
        std::vector<const EclArray*> solution, loose;
        bool inSolution = false, sawSolution = false, local = false;
        for (size_t b = a; b < end; ++b) {
            const EclArray& x = arrays[b];
            const CString& k = x.keyword;
            if (k == "LGR") local = true;  // what follows belongs to local grids
            if (k == "LGRSGONE") { local = false; continue; }
            if (local) continue;
            if (k == "SEQNUM") {
                AUptrArray<char> seq;
                if (x.count != 1 || !file.ReadInts(x, seq))
                    return x.count != 1 ? (file.Fail(x.headerOffset, "SEQNUM 应有 1 个整数"), fail()) : fail();
                // This replaces the number taken from the file name, and comes before the header
                // checks so that their messages name the right step.
                step.timeStep = seq.as<int>()[0];
            } else if (k == "INTEHEAD" && !intehead) {
                intehead = &x;
            } else if (k == "IWEL") {
                iwel = &x;
            } else if (k == "XWEL") {
                xwel = &x;
            } else if (k == "ZWEL") {
                zwel = &x;
            } else if (k == "ICON") {
                icon = &x;
            } else if (k == "STARTSOL") {
                inSolution = sawSolution = true;
            } else if (k == "ENDSOL") {
                inSolution = false;
            } else {
                (inSolution ? solution : loose).push_back(&x);
            }
        }
        // The size is checked before the data is read, because the fixed header positions used
        // below must lie inside the array.
        if (!intehead) return file.Fail(arrays[a].headerOffset, "报告步缺少 INTEHEAD"), fail();
        if (intehead->type.type != EclType::Inte || intehead->count < ih::MinSize)
            return file.Fail(intehead->headerOffset, "INTEHEAD 应有至少 %d 个整数", ih::MinSize), fail();
        AUptrArray<char> headData;
        if (!file.ReadInts(*intehead, headData)) return fail();
        const int* h = headData.as<int>();
        const int dims[3] = {h[ih::NX], h[ih::NY], h[ih::NZ]};
        // The product is checked after each factor. It is at most the int maximum before the next
        // multiplication by an int, so it cannot overflow the long long.
        long long total = 1;
        for (int d = 0; d < 3; ++d)
            if (dims[d] < 1 || (total *= dims[d]) > std::numeric_limits<int>::max())
                return file.Fail(intehead->headerOffset, "INTEHEAD 的网格维数 %d x %d x %d 无效", dims[0], dims[1],
                                 dims[2]),
                       fail();
        const int cells = h[ih::ActiveCells];
        if (cells < 0 || cells > total)
            return file.Fail(intehead->headerOffset, "INTEHEAD 的活动单元个数 %d 无效", cells), fail();
        // Property values are stored by active cell position without any cell index, so steps with
        // different grids could not share one cell list. The comparison also spans the files of a
        // series.
        if (m_nCells >= 0 && (cells != m_nCells || dims[0] != m_nDims[0] || dims[1] != m_nDims[1] ||
                              dims[2] != m_nDims[2]))
            return file.Fail(intehead->headerOffset, "报告步 %d 的网格与前面的报告步不同", step.timeStep), fail();
        m_nCells = cells;
        std::copy(dims, dims + 3, m_nDims);
        step.date = TORVDate(h[ih::Year], h[ih::Month], h[ih::Day]);
        if (!step.date.IsValid())
            return file.Fail(intehead->headerOffset, "报告步 %d 的日期 %d-%d-%d 无效", step.timeStep, h[ih::Year],
                             h[ih::Month], h[ih::Day]),
                   fail();
        const int unitSystem = h[ih::UnitSystem];

        // Solution arrays: one value per active cell.
        const std::vector<const EclArray*>& candidates = sawSolution ? solution : loose;
        bool hasSoil = false;
        const TORVPropBlock *swat = nullptr, *sgas = nullptr;
        for (const EclArray* x : candidates) {
            const EclType type = x->type.type;
            // An array of another length or type is passed over without an error.
            if (x->count != cells || (type != EclType::Real && type != EclType::Doub && type != EclType::Inte))
                continue;
            AUptr<TORVPropBlock> block = MakeAUptr<TORVPropBlock>();
            block->name = x->keyword;
            block->unit = EclPropertyUnit(x->keyword, unitSystem);
            block->timeStep = step.timeStep;
            block->count = cells;
            // Double arrays are read through ReadFloats, so their block holds 4-byte floats and is
            // labelled REAL as well.
            block->type = type == EclType::Inte ? "INTE" : "REAL";
            if (!(type == EclType::Inte ? file.ReadInts(*x, block->data) : file.ReadFloats(*x, block->data)))
                return fail();
            if (block->name == "SOIL") hasSoil = true;
            // The saturation is read as floats further down, so an integer array of this name must
            // not be remembered. The raw pointer stays valid because step.properties holds the
            // block.
            if (block->name == "SWAT" && type != EclType::Inte) swat = block.get();
            if (block->name == "SGAS" && type != EclType::Inte) sgas = block.get();
            step.properties.push_back(block);
        }
        // A phase value of 0 is treated as having oil.
        const bool oil = (h[ih::Phases] & ih::PhaseOil) != 0 || h[ih::Phases] == 0;
        // Oil saturation is derived only when the file brings no SOIL of its own and at least one
        // of the other two saturations is there.
        if (!hasSoil && oil && (swat || sgas)) {
            AUptr<TORVPropBlock> soil = MakeAUptr<TORVPropBlock>();
            soil->name = "SOIL";
            soil->unit = EclPropertyUnit("SOIL", unitSystem);
            soil->timeStep = step.timeStep;
            soil->count = cells;
            soil->type = "REAL";
            // At least one element is allocated, so the handle is not null even for a grid without
            // active cells.
            soil->data = AUptrArray<char>(new char[static_cast<size_t>(std::max(cells, 1)) * 4]);
            float* to = soil->data.as<float>();
            const float* w = swat ? swat->data.as<float>() : nullptr;
            const float* g = sgas ? sgas->data.as<float>() : nullptr;
            // A missing phase counts as 0. With SWAT 0.25 and SGAS 0.10 the cell gets 0.65; with
            // SWAT alone it gets 0.75. The result is not clamped.
            for (int p = 0; p < cells; ++p) to[p] = 1.0f - (w ? w[p] : 0.0f) - (g ? g[p] : 0.0f);
            step.properties.push_back(soil);
        }

        // Wells.
        const int wells = std::max(h[ih::Wells], 0);
        const int slots = std::max(h[ih::MaxConnections], 0);
        const int iwelWidth = h[ih::IwelWidth], zwelWidth = h[ih::ZwelWidth], iconWidth = h[ih::IconWidth];
        const int xwelWidth = h[ih::XwelWidth];
        std::vector<CString> names;
        AUptrArray<char> iwelData, iconData;
        std::vector<double> xwelValues;
        if (wells > 0) {
            // Checks that a well array is there and has exactly the type and length the header
            // announces; the row arithmetic below relies on it. It leaves the message in file, so
            // the caller still has to call fail().
            auto need = [&](const EclArray* x, const char* name, long long count, EclType type) {
                if (!x) return file.Fail(intehead->headerOffset, "报告步 %d 有 %d 口井，但缺少 %s", step.timeStep, wells,
                                         name);
                if (x->type.type != type || x->count != count)
                    return file.Fail(x->headerOffset, "%s 有 %d 个元素（类型 %s），应有 %lld 个", name, x->count,
                                     x->typeText.GetString(), count);
                return true;
            };
            // The minimum widths keep the fixed column positions inside a row. One text per well
            // is enough for ZWEL, as only the first is used, and the ICON width matters only if
            // there are connection slots.
            if (iwelWidth < iw::MinWidth || zwelWidth < 1 || (slots > 0 && iconWidth < ic::MinWidth))
                return file.Fail(intehead->headerOffset, "INTEHEAD 的井表宽度 %d、%d、%d 无效", iwelWidth, zwelWidth,
                                 iconWidth),
                       fail();
            const long long iconCount = static_cast<long long>(wells) * slots * iconWidth;
            if (iconCount > std::numeric_limits<int>::max() ||
                static_cast<long long>(wells) * iwelWidth > std::numeric_limits<int>::max())
                return file.Fail(intehead->headerOffset, "井表的大小超出范围"), fail();
            if (!need(iwel, "IWEL", static_cast<long long>(wells) * iwelWidth, EclType::Inte) ||
                !need(zwel, "ZWEL", static_cast<long long>(wells) * zwelWidth, EclType::Char) ||
                !need(icon, "ICON", iconCount, EclType::Inte))
                return fail();
            std::vector<CString> words;
            if (!file.ReadInts(*iwel, iwelData) || !file.ReadTexts(*zwel, words) || !file.ReadInts(*icon, iconData))
                return fail();
            // The name is the first text of the well's ZWEL row: with a width of 3, the well at
            // index 2 takes word 6.
            for (int w = 0; w < wells; ++w) names.push_back(words[static_cast<size_t>(w) * zwelWidth]);
            // XWEL is optional. If it is absent or has another shape, the values stay empty and
            // the wells are delivered without rates; only a failed read of a fitting array is an
            // error.
            if (xwel && xwelWidth >= EclXwel::MinWidth &&
                xwel->count == static_cast<long long>(wells) * xwelWidth && xwel->type.type == EclType::Doub) {
                if (!file.ReadDoubles(*xwel, xwelValues)) return fail();
            }
        }
        struct NamedValue {
            const char* name;
            int index;
        };
        static const NamedValue kWellValues[] = {{"WOPR", EclXwel::OilRate},
                                                 {"WWPR", EclXwel::WaterRate},
                                                 {"WGPR", EclXwel::GasRate},
                                                 {"WLPR", EclXwel::LiquidRate},
                                                 {"WBHP", EclXwel::BottomHolePressure}};
        // Either all the values of the table are delivered or none; this count also sets the width
        // of WELLDYN and the length of CHARPARS.
        const int valueCount = xwelValues.empty() ? 0 : static_cast<int>(std::size(kWellValues));

        // The packed tables (see ktWellCollection).
        const int descWidth = 12, perfWidth = 6;
        // The tables start zeroed, and entries not assigned below stay 0.
        std::vector<int> desc(static_cast<size_t>(wells) * descWidth, 0);
        // Every well gets the same number of rows, used or not, so a row is found from the well
        // and connection numbers alone. Rows beyond a well's connections stay 0.
        std::vector<int> perf(static_cast<size_t>(wells) * slots * perfWidth, 0);
        std::vector<float> dyn(static_cast<size_t>(wells) * valueCount, 0.0f);
        long long totalPerfs = 0;
        // Without wells the handles are empty and these pointers null; the loop that uses them
        // then does not run.
        const int* iwelValues = iwelData ? iwelData.as<int>() : nullptr;
        const int* iconValues = iconData ? iconData.as<int>() : nullptr;
        auto inGrid = [&](int i, int j, int k) {
            return i >= 1 && i <= dims[0] && j >= 1 && j <= dims[1] && k >= 1 && k <= dims[2];
        };
        for (int w = 0; w < wells; ++w) {
            const int* r = iwelValues + static_cast<long long>(w) * iwelWidth;
            const int connections = r[iw::Connections];
            // A larger count would run into the slots of the next well, or past the end of the
            // table for the last one.
            if (connections < 0 || connections > slots)
                return file.Fail(iwel->headerOffset, "报告步 %d 井 %s 的射孔数 %d 不在 0 到 %d 之间", step.timeStep,
                                 names[w].GetString(), connections, slots),
                       fail();
            // The head layer is that of the first connection; a well
            // without connections stands on the top layer.
            const int headK = inGrid(r[iw::I], r[iw::J], r[iw::K]) ? r[iw::K] : 1;
            if (!inGrid(r[iw::I], r[iw::J], headK))
                return file.Fail(iwel->headerOffset, "报告步 %d 井 %s 的井口位置 (%d, %d) 不在网格内", step.timeStep,
                                 names[w].GetString(), r[iw::I], r[iw::J]),
                       fail();
            int* d = desc.data() + static_cast<size_t>(w) * descWidth;
            // Entry 3 is the 1-based well number, which the perforation rows repeat in entry 4 to
            // point back to their well.
            d[0] = r[iw::I], d[1] = r[iw::J], d[2] = headK, d[3] = w + 1, d[4] = connections;
            d[6] = StoreWellType(r[iw::Type]);
            d[8] = 1;
            d[10] = StoreWellStatus(r[iw::Status]);
            for (int c = 0; c < connections; ++c) {
                // The same slot number addresses both tables, each with its own width. With 5
                // slots per well, the second connection of the third well is slot 2 * 5 + 1 = 11,
                // and its PERFDESC row starts at 11 * 6 = 66.
                const long long slot = static_cast<long long>(w) * slots + c;
                const int* q = iconValues + slot * iconWidth;
                if (!inGrid(q[ic::I], q[ic::J], q[ic::K]))
                    return file.Fail(icon->headerOffset, "报告步 %d 井 %s 第 %d 个射孔的位置 (%d, %d, %d) 不在网格内",
                                     step.timeStep, names[w].GetString(), c + 1, q[ic::I], q[ic::J], q[ic::K]),
                           fail();
                int* p = perf.data() + slot * perfWidth;
                p[0] = c + 1, p[1] = q[ic::I], p[2] = q[ic::J], p[3] = q[ic::K], p[4] = w + 1;
                // Nothing flows through the connections of a well that is
                // not open, so they are not shown open either.
                p[5] = d[10] ? StoreConnectionStatus(q[ic::Status]) : 0;
            }
            // Counts the connections in use, as opposed to the slots reserved, which go into
            // MaxPerfs.
            totalPerfs += connections;
            // Picks the listed columns out of the wide XWEL row and narrows them to float, in the
            // order of kWellValues. CHARPARS must keep the same order, since it names these
            // columns.
            for (int v = 0; v < valueCount; ++v)
                dyn[static_cast<size_t>(w) * valueCount + v] =
                    static_cast<float>(xwelValues[static_cast<size_t>(w) * xwelWidth + kWellValues[v].index]);
        }

        std::vector<int> par(80, 0);
        par[TORVIntePar::TimeStep] = step.timeStep;
        par[TORVIntePar::NX] = dims[0], par[TORVIntePar::NY] = dims[1], par[TORVIntePar::NZ] = dims[2];
        par[TORVIntePar::Properties] = static_cast<int>(step.properties.size());
        par[TORVIntePar::Cells] = cells;
        par[TORVIntePar::WellDescWidth] = descWidth;
        par[TORVIntePar::PerfDescWidth] = perfWidth;
        par[TORVIntePar::WellDynWidth] = valueCount;
        par[TORVIntePar::PerfDynWidth] = 0;
        par[TORVIntePar::Wells] = wells;
        par[TORVIntePar::MaxPerfs] = slots;
        par[TORVIntePar::TotalPerfs] = static_cast<int>(totalPerfs);
        par[TORVIntePar::Day] = step.date.day, par[TORVIntePar::Month] = step.date.month;
        par[TORVIntePar::Year] = step.date.year;

        // Fills a block with a header and its own copy of the bytes, so the local vectors may go
        // out of scope. The buffer has at least 4 bytes, which gives an empty block a non-null
        // handle; with a count of 0 the source is not touched and may be null.
        auto pack = [](TORVBlock& block, const char* name, const char* type, const void* bytes, size_t count,
                       size_t size) {
            block.header = TORVBlockHeader(name, static_cast<int>(count), type);
            block.data = AUptrArray<char>(new char[std::max<size_t>(count * size, 4)]);
            if (count) std::memcpy(block.data.get(), bytes, count * size);
        };
        auto packTexts = [&](TORVBlock& block, const char* name, const std::vector<CString>& texts) {
            // Texts take 8 bytes each, padded with blanks and without a terminating zero; longer
            // ones are cut. WOPR is stored as the four letters and four blanks.
            std::vector<char> bytes(texts.size() * 8, ' ');
            for (size_t t = 0; t < texts.size(); ++t)
                std::memcpy(bytes.data() + t * 8, texts[t].GetString(),
                            static_cast<size_t>(std::min(texts[t].GetLength(), 8)));
            pack(block, name, "CHAR", bytes.data(), texts.size(), 8);
        };
        pack(step.intePar, "INTEPARS", "INTE", par.data(), par.size(), 4);
        // All names come first, then all units: with 5 values there are 10 texts, and the unit of
        // value v is text 5 + v.
        std::vector<CString> charPar;
        for (int v = 0; v < valueCount; ++v) charPar.push_back(kWellValues[v].name);
        for (int v = 0; v < valueCount; ++v) charPar.push_back(EclWellValueUnit(kWellValues[v].index, unitSystem));
        packTexts(step.charPar, "CHARPARS", charPar);
        // A well name is spread over two texts of 8 bytes, so up to 16 bytes survive. The name of
        // the well at index w is in texts 2w and 2w + 1, the second one blank for a short name.
        std::vector<CString> aux;
        for (const CString& n : names) {
            aux.push_back(n.Left(8));
            aux.push_back(n.Mid(8));
        }
        TORVBlock blocks[TORVWELL::nBlocks];
        packTexts(blocks[TORVWELL::nWellAux], "WELLAUX", aux);
        pack(blocks[TORVWELL::nWellDesc], "WELLDESC", "INTE", desc.data(), desc.size(), 4);
        pack(blocks[TORVWELL::nPerfDesc], "PERFDESC", "INTE", perf.data(), perf.size(), 4);
        pack(blocks[TORVWELL::nWellDyn], "WELLDYN", "REAL", dyn.data(), dyn.size(), 4);
        pack(blocks[TORVWELL::nPerfDyn], "PERFDYN", "REAL", nullptr, 0, 4);
        // TORVWELL keeps headers and data in two parallel arrays under the same block index.
        for (int b = 0; b < TORVWELL::nBlocks; ++b) {
            step.well.header[b] = blocks[b].header;
            step.well.data[b] = blocks[b].data;
        }
        // The step joins the list only here, after all its checks, so m_steps holds no half-filled
        // step. It is moved from and must not be used afterwards.
        m_steps.push_back(std::move(step));
        a = end;
    }
    return true;
}
