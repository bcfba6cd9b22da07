/*
 * Reads an Eclipse corner-point grid and, where present, its init file into one EclGridCase. Read
 * accepts the path of either file, finds the other beside it, and runs ReadGrid before ReadInit,
 * because the init file is checked against the dimensions and active cells the grid left in
 * m_case. Cell properties end up with one value per active cell, whichever way the file stored
 * them. The first failure stops the run, leaves its message in m_strError and empties m_case;
 * things merely left out are reported as notes.
 */
#include "ktEclGridFile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <new>

#include <sys/stat.h>

#include "EclRecordFile.h"

namespace ih = EclIntehead;

// --------------------------------------------------------------- helpers

int EclCountActive(const int* actnum, long long total) {
    // A null actnum means that every cell is active. The result is -1 when nine integers per
    // active cell (the GBDESC size) would no longer fit an int count: 238609294 cells still pass,
    // one more does not.
    long long cells = total;
    if (actnum) {
        cells = 0;
        for (long long n = 0; n < total; ++n) cells += actnum[n] != 0;
    }
    return cells * 9 > std::numeric_limits<int>::max() ? -1 : static_cast<int>(cells);
}

namespace {

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Upper(std::string s) {
    // toupper is undefined for negative values, which a plain char can hold for non-ASCII bytes of
    // a path; hence the cast.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Passes raw along with its own pointer seen as float*: the bytes are reinterpreted, not
// converted, so raw must already hold 4-byte floats.
AUptrArray<float> AsFloats(const AUptrArray<char>& raw) { return AUptrArray<float>(raw, raw.as<float>()); }

// Arrays of an init file that are not cell properties even when their
// length happens to equal the number of cells.
bool IsInitHeaderArray(const CString& keyword) {
    static const char* const names[] = {"INTEHEAD", "LOGIHEAD", "DOUBHEAD", "TABDIMS", "TAB", "MAPAXES",
                                        "MAPUNITS", "GRIDUNIT", "FILEHEAD"};
    for (const char* name : names)
        if (keyword == name) return true;
    return false;
}

}  // namespace

// Returns the first regular file among four spellings, or an empty string. For "/d/Case.egrid" and
// "INIT" it tries /d/Case.INIT, /d/Case.init, /d/CASE.INIT and /d/case.init. The dot is sought in
// the file name only, so a folder such as "run.1/" is not cut.
CString EclFindSibling(const CString& pathName, const CString& extension) {
    const std::string path = pathName.str();
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = file.find_last_of('.');
    const std::string base = dot == std::string::npos ? file : file.substr(0, dot);
    const std::string ext = extension.str();
    for (const std::string& candidate : {folder + base + "." + Upper(ext), folder + base + "." + Lower(ext),
                                         folder + Upper(base) + "." + Upper(ext),
                                         folder + Lower(base) + "." + Lower(ext)})
        if (IsRegularFile(candidate)) return CString(candidate);
    return CString();
}

// --------------------------------------------------------- ktEclGridFile

ktEclGridFile::ktEclGridFile(const CString& pathName) : m_strPathName(pathName) {}

bool ktEclGridFile::Read(bool readProperties) {
    m_case = EclGridCase();
    m_strError.Empty();
    // Which of the two files the path names is told by its first array.
    EclRecordFile probe;
    EclArray first;
    if (!probe.Open(m_strPathName) || !probe.Next(first)) {
        m_strError = probe.GetError();
        return false;
    }
    // Any other first array makes the path count as a grid file; ReadGrid then rejects it if the
    // arrays it needs are absent.
    const bool namesInit = first.keyword == "INTEHEAD";
    CString gridPath = m_strPathName, initPath;
    if (namesInit) {
        initPath = m_strPathName;
        // Without the grid an init file cannot be placed, so this is an error, whereas a grid
        // without an init file only leads to a note.
        gridPath = EclFindSibling(m_strPathName, "EGRID");
        if (gridPath.IsEmpty()) {
            m_strError.Format("找不到静态数据文件 %s 所属的网格文件（.EGRID）", m_strPathName.GetString());
            return false;
        }
    } else {
        initPath = EclFindSibling(m_strPathName, "INIT");
    }
    bool ok = ReadGrid(gridPath);
    if (ok && !initPath.IsEmpty()) {
        ok = ReadInit(initPath, readProperties);
    } else if (ok) {
        CString note;
        note.Format("没有找到网格文件 %s 的静态数据文件（.INIT），只输入网格和生成的索引属性", gridPath.GetString());
        m_case.notes.push_back(note);
    }
    // Drops whatever was stored before the failure, so a caller cannot pick up half a case.
    if (!ok) {
        const CString error = m_strError;
        m_case = EclGridCase();
        m_strError = error;
    }
    return ok;
}

// Collects the main grid's arrays up to ENDGRID and checks them only afterwards, so they may come
// in any order. The EclArray copies keep the counts and header offsets that those checks and their
// messages need.
bool ktEclGridFile::ReadGrid(const CString& path) {
    EclRecordFile file;
    auto fail = [&]() {
        m_strError = file.GetError();
        return false;
    };
    if (!file.Open(path)) return fail();
    m_case.files.push_back(path);
    AUptrArray<char> gridhead, coord, zcorn, actnum;
    EclArray coordArray, zcornArray, actnumArray, headArray;
    bool mainDone = false;
    while (!file.AtEnd()) {
        EclArray a;
        if (!file.Next(a)) return fail();
        // Local grids bring their own COORD, ZCORN and so on; from here these are skipped instead
        // of counting as duplicates of the main grid's.
        if (mainDone) {
            // Local grids follow the main grid; only their names are taken.
            if (a.keyword == "LGR" && a.count >= 1 && a.type.type == EclType::Char) {
                std::vector<CString> names;
                if (!file.ReadTexts(a, names)) return fail();
                m_case.localGrids.push_back(names[0]);
            } else if (!file.Skip(a)) {
                return fail();
            }
            continue;
        }
        bool ok = true;
        // Evaluated before the read in each `&&`, so a second copy is refused before it can
        // replace the held array. An empty holder means the array has not been seen yet.
        auto once = [&](const AUptrArray<char>& held) {
            if (held) ok = file.Fail(a.headerOffset, "主网格中数组 %s 出现了两次", a.keyword.GetString());
            return ok;
        };
        if (a.keyword == "ENDGRID") {
            mainDone = true;
            ok = file.Skip(a);
        } else if (a.keyword == "GRIDHEAD") {
            ok = once(gridhead) && file.ReadInts(a, gridhead);
            headArray = a;
        } else if (a.keyword == "COORD") {
            ok = once(coord) && file.ReadFloats(a, coord);
            coordArray = a;
        } else if (a.keyword == "ZCORN") {
            ok = once(zcorn) && file.ReadFloats(a, zcorn);
            zcornArray = a;
        } else if (a.keyword == "ACTNUM") {
            ok = once(actnum) && file.ReadInts(a, actnum);
            actnumArray = a;
        } else if (a.keyword == "MAPAXES") {
            std::vector<double> values;
            ok = file.ReadDoubles(a, values);
            m_case.mapAxes.assign(values.begin(), values.end());
        } else if (a.keyword == "GRIDUNIT") {
            std::vector<CString> texts;
            ok = file.ReadTexts(a, texts);
            // Joins the non-blank texts with single spaces; blank ones add nothing.
            for (const CString& t : texts)
                if (!t.IsEmpty()) m_case.gridUnit += (m_case.gridUnit.IsEmpty() ? "" : " ") + t;
        } else {
            ok = file.Skip(a);
        }
        if (!ok) return fail();
    }
    // In these returns Fail records the message with its file position, then fail() copies it to
    // m_strError and yields false. An absent array has no header to point at, so the file size
    // serves as position.
    if (!gridhead) return file.Fail(file.GetSize(), "网格文件中没有 GRIDHEAD"), fail();
    if (headArray.count < EclGridhead::MinSize)
        return file.Fail(headArray.headerOffset, "GRIDHEAD 只有 %d 个元素", headArray.count), fail();
    const int* head = gridhead.as<int>();
    if (head[EclGridhead::Type] != EclGridhead::CornerPoint)
        return file.Fail(headArray.headerOffset, "网格类型 %d 不是角点网格", head[EclGridhead::Type]), fail();
    const int dims[3] = {head[EclGridhead::NX], head[EclGridhead::NY], head[EclGridhead::NZ]};
    long long total = 1;
    for (int d = 0; d < 3; ++d) {
        // Tested after each factor: total is at most the int maximum before the next
        // multiplication, so the product cannot overflow long long.
        if (dims[d] < 1 || (total *= dims[d]) > std::numeric_limits<int>::max())
            return file.Fail(headArray.headerOffset, "网格维数 %d x %d x %d 无效", dims[0], dims[1], dims[2]),
                   fail();
    }
    const long long pillars = static_cast<long long>(dims[0] + 1) * (dims[1] + 1);
    if (!coord) return file.Fail(file.GetSize(), "网格文件中没有 COORD"), fail();
    // Six values per pillar, the x, y, z of two points. A 2 x 3 grid has 3 * 4 = 12 pillars and
    // needs 72 values.
    if (coordArray.count != 6 * pillars)
        return file.Fail(coordArray.headerOffset, "COORD 有 %d 个值，%d x %d 的网格应有 %lld 个", coordArray.count,
                         dims[0], dims[1], 6 * pillars),
               fail();
    if (!zcorn) return file.Fail(file.GetSize(), "网格文件中没有 ZCORN"), fail();
    if (zcornArray.count != 8 * total)
        return file.Fail(zcornArray.headerOffset, "ZCORN 有 %d 个值，应有 %lld 个", zcornArray.count, 8 * total),
               fail();
    // ACTNUM is optional; if absent, m_case.actnum stays null and all cells count as active.
    if (actnum && actnumArray.count != total)
        return file.Fail(actnumArray.headerOffset, "ACTNUM 有 %d 个值，应有 %lld 个", actnumArray.count, total),
               fail();
    if (!m_case.mapAxes.empty() && m_case.mapAxes.size() != 6)
        return file.Fail(file.GetSize(), "MAPAXES 有 %d 个值，应有 6 个", static_cast<int>(m_case.mapAxes.size())),
               fail();

    m_case.dims = AUptrArray<int>(new int[3]{dims[0], dims[1], dims[2]});
    m_case.coord = AsFloats(coord);
    m_case.coordCount = coordArray.count;
    m_case.zcorn = AsFloats(zcorn);
    m_case.zcornCount = zcornArray.count;
    if (actnum) m_case.actnum = AUptrArray<int>(actnum, actnum.as<int>());
    m_case.cells = EclCountActive(m_case.actnum.get(), total);
    if (m_case.cells < 0) return file.Fail(actnumArray.headerOffset, "活动单元太多，超出网格能容纳的个数"), fail();
    for (const CString& name : m_case.localGrids) {
        CString note;
        note.Format("局部网格 %s 未输入，只输入了主网格", name.GetString());
        m_case.notes.push_back(note);
    }
    return true;
}

// Needs the dims, actnum and cell count set by ReadGrid. The header must agree with them before
// any property is read, since values are matched to cells by position alone.
bool ktEclGridFile::ReadInit(const CString& path, bool readProperties) {
    EclRecordFile file;
    auto fail = [&]() {
        m_strError = file.GetError();
        return false;
    };
    if (!file.Open(path)) return fail();
    m_case.files.push_back(path);
    EclArray a;
    AUptrArray<char> intehead;
    if (!file.Next(a)) return fail();
    if (a.keyword != "INTEHEAD" || a.type.type != EclType::Inte || a.count < ih::MinSize)
        return file.Fail(a.headerOffset, "静态数据文件应以至少 %d 个整数的 INTEHEAD 开始", ih::MinSize), fail();
    if (!file.ReadInts(a, intehead)) return fail();
    const int* h = intehead.as<int>();
    const int* dims = m_case.dims.get();
    const int cells = m_case.GetCells();
    const long long total = static_cast<long long>(dims[0]) * dims[1] * dims[2];
    if (h[ih::NX] != dims[0] || h[ih::NY] != dims[1] || h[ih::NZ] != dims[2])
        return file.Fail(a.headerOffset, "INTEHEAD 的网格维数 %d x %d x %d 与网格文件的 %d x %d x %d 不符", h[ih::NX],
                         h[ih::NY], h[ih::NZ], dims[0], dims[1], dims[2]),
               fail();
    if (h[ih::ActiveCells] != cells)
        return file.Fail(a.headerOffset, "INTEHEAD 的活动单元个数 %d 与网格文件 ACTNUM 的 %d 不符",
                         h[ih::ActiveCells], cells),
               fail();
    m_case.unitSystem = h[ih::UnitSystem];
    m_case.startDate = TORVDate(h[ih::Year], h[ih::Month], h[ih::Day]);
    if (!m_case.startDate.IsValid())
        return file.Fail(a.headerOffset, "INTEHEAD 的开始日期 %d-%d-%d 无效", h[ih::Year], h[ih::Month], h[ih::Day]),
               fail();

    const int* actnum = m_case.actnum.get();
    bool localGrids = false;
    while (!file.AtEnd()) {
        if (!file.Next(a)) return fail();
        // Everything after the first local grid belongs to local grids.
        if (a.keyword == "LGR") localGrids = true;
        const EclType type = a.type.type;
        const bool numeric = type == EclType::Inte || type == EclType::Real || type == EclType::Doub;
        // Property arrays hold either one value per active cell or one per grid cell; the length
        // is the only sign of which.
        const bool perCell = a.count == cells || a.count == total;
        if (!readProperties || localGrids || !numeric || !perCell || IsInitHeaderArray(a.keyword)) {
            if (!file.Skip(a)) return fail();
            continue;
        }
        AUptr<TORVPropBlock> block = MakeAUptr<TORVPropBlock>();
        block->name = a.keyword;
        // Integer arrays get the text "NULL" as unit; REAL and DOUB arrays both become REAL blocks
        // with a unit looked up by keyword and unit system.
        block->unit = type == EclType::Inte ? CString("NULL") : EclPropertyUnit(a.keyword, m_case.unitSystem);
        block->type = type == EclType::Inte ? "INTE" : "REAL";
        block->timeStep = -1;
        block->count = cells;
        if (!(type == EclType::Inte ? file.ReadInts(a, block->data) : file.ReadFloats(a, block->data)))
            return fail();
        if (a.count != cells) {
            // One value per cell of the grid: the active cells' values, in
            // natural order, are moved to the front.
            int* values = block->data.as<int>();
            int to = 0;
            // Works in place because `to` never passes n, so no value is overwritten before it is
            // read. With actnum 1 0 1, the values 5 6 7 become 5 7 in front, and count, already
            // set to cells, hides the rest. Floats are moved as 4-byte integers, their bits
            // unchanged.
            for (long long n = 0; n < total; ++n)
                if (!actnum || actnum[n] != 0) values[to++] = values[n];
        }
        m_case.properties.push_back(block);
    }
    return true;
}
