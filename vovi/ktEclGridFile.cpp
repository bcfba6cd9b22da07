/*
 * Reads a corner-point grid file and the static data file beside it into m_case: geometry, active
 * cells, local grids, connections between non-neighbouring cells, and cell properties. Read finds
 * the two files from either path, then runs ReadGrid before ReadInit, which compares its arrays
 * with the dimensions, cell counts and connection lists found there. ReadGrid collects the arrays
 * in file order and checks them after its loop, when the sizes of the main and local grids are
 * known. A failure passes from EclRecordFile to m_strError and empties m_case, whereas an init
 * array of unexpected length is left out and the read goes on.
 */
#include "ktEclGridFile.h"

#include "Messages.h"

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
    // Without an ACTNUM array the whole grid counts as active.
    long long cells = total;
    if (actnum) {
        cells = 0;
        for (long long n = 0; n < total; ++n) cells += actnum[n] != 0;
    }
    // The limit is on nine integers per active cell, the size of a GBDESC array, and not on the
    // cell count itself: 238609294 cells still fit an int that way, one more gives -1. Callers
    // must test for the negative result.
    return cells * 9 > std::numeric_limits<int>::max() ? -1 : static_cast<int>(cells);
}

namespace {

bool IsRegularFile(const std::string& path) {
    struct stat st;
    // stat follows links, so a link to a regular file passes, while a folder of the wanted name
    // does not.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Upper(std::string s) {
    // toupper is undefined for negative values other than EOF, which a plain char holds for
    // non-ASCII bytes where char is signed; hence the cast.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// No value is converted or copied: the result points at the bytes that raw holds and takes raw
// along as their holder.
AUptrArray<float> AsFloats(const AUptrArray<char>& raw) { return AUptrArray<float>(raw, raw.as<float>()); }

// Arrays of an init file that are not cell properties even when their
// length happens to equal the number of cells.
bool IsInitHeaderArray(const CString& keyword) {
    // TRANGL stands here although local grids use it: ReadInit takes the floating-point TRANGL of
    // a known local grid before it asks this function, so the entry matters for the other cases.
    static const char* const names[] = {"INTEHEAD", "LOGIHEAD", "DOUBHEAD", "TABDIMS", "TAB", "MAPAXES",
                                        "MAPUNITS", "GRIDUNIT", "FILEHEAD", "TRANGL",   "TRANLL"};
    for (const char* name : names)
        if (keyword == name) return true;
    return false;
}

}  // namespace

CString EclFindSibling(const CString& pathName, const CString& extension) {
    // For /data/Case1.EGRID and the extension INIT the candidates are Case1.INIT, Case1.init,
    // CASE1.INIT and case1.init, all in /data. The first that exists as a regular file wins; an
    // empty string means that none does.
    const std::string path = pathName.str();
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    // The dot is looked for in the file name alone, so a dot in a folder name cuts nothing. Just
    // the last one counts: CASE.1.EGRID has the base CASE.1.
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
    // A second Read on the same object must not add to the lists of the first.
    m_case = EclGridCase();
    m_strError.Empty();
    // Which of the two files the path names is told by its first array; a
    // formatted file's sibling is formatted too.
    bool namesInit = false, formatted = false;
    {
        EclRecordFile probe;
        EclArray first;
        if (!probe.Open(m_strPathName) || !probe.Next(first)) {
            m_strError = probe.GetError();
            return false;
        }
        // Anything but INTEHEAD is taken for a grid file. If it is something else without a
        // GRIDHEAD, CheckGeometry refuses it later.
        namesInit = first.keyword == "INTEHEAD";
        formatted = probe.IsFormatted();
    }
    CString gridPath = m_strPathName, initPath;
    const char* gridExtension = formatted ? "FEGRID" : "EGRID";
    if (namesInit) {
        initPath = m_strPathName;
        gridPath = EclFindSibling(m_strPathName, gridExtension);
        if (gridPath.IsEmpty()) {
            m_strError.Format(AfxTr("找不到静态数据文件 %s 所属的网格文件（.%s）"), m_strPathName.GetString(), gridExtension);
            return false;
        }
    } else {
        // A missing init file is no failure: the empty path makes the step below skip ReadInit and
        // adds a note. The other way round, an init file without its grid file is refused above,
        // as the geometry is indispensable.
        initPath = EclFindSibling(m_strPathName, formatted ? "FINIT" : "INIT");
    }
    bool ok = false;
    // The array sizes come from the files, so running out of memory is treated as a failed read.
    // ok is still false then, because the exception leaves before the assignment.
    try {
        ok = ReadGrid(gridPath) && (initPath.IsEmpty() || ReadInit(initPath, readProperties));
    } catch (const std::bad_alloc&) {
        m_strError = m_reading.OutOfMemory();
    }
    if (ok && initPath.IsEmpty()) {
        CString note;
        note.Format(AfxTr("没有找到网格文件 %s 的静态数据文件（.INIT），只输入网格和生成的索引属性"), gridPath.GetString());
        m_case.notes.push_back(note);
    }
    // Either step may have filled part of m_case before it failed. Callers get an empty case and
    // the message instead of half a grid.
    if (!ok) {
        const CString error = m_strError;
        m_case = EclGridCase();
        m_strError = error;
    }
    return ok;
}

namespace {

// The geometry arrays of one grid, the main grid or a local one, as the
// grid file gives them.
struct GridArrays {
    // A null data array means that the array has not been read. The EclArray beside it keeps the
    // element count for the size checks and the header offset for the messages.
    AUptrArray<char> gridhead, coord, zcorn, actnum, hostnum;
    EclArray headArray, coordArray, zcornArray, actnumArray, hostArray;
};

// "the main grid" or "local grid NAME", for messages.
CString GridTitle(const CString& local) {
    return local.IsEmpty() ? CString(AfxTr("主网格")) : FormatString(AfxTr("局部网格 %s"), local.GetString());
}

// Reads `a` into `g` when it is one of the geometry arrays. False with
// `handled` set at a failure (a second copy, a damaged array).
bool TakeGeometry(EclRecordFile& file, const EclArray& a, const CString& local, GridArrays& g, bool& handled) {
    // True with handled false means that the array is none of these and its data has not been
    // consumed, so the caller still has to read or skip it.
    struct Slot {
        const char* keyword;
        AUptrArray<char>* data;
        EclArray* array;
        bool ints;
    };
    const Slot slots[] = {{"GRIDHEAD", &g.gridhead, &g.headArray, true},
                          {"COORD", &g.coord, &g.coordArray, false},
                          {"ZCORN", &g.zcorn, &g.zcornArray, false},
                          {"ACTNUM", &g.actnum, &g.actnumArray, true},
                          {"HOSTNUM", &g.hostnum, &g.hostArray, true}};
    handled = false;
    for (const Slot& slot : slots) {
        if (a.keyword != slot.keyword) continue;
        handled = true;
        // A second copy is refused before anything is overwritten, so data and EclArray still
        // describe the first one.
        if (*slot.data)
            return file.Fail(a.headerOffset, AfxTr("%s中数组 %s 出现了两次"), GridTitle(local).GetString(),
                             a.keyword.GetString());
        *slot.array = a;
        return slot.ints ? file.ReadInts(a, *slot.data) : file.ReadFloats(a, *slot.data);
    }
    return true;
}

// The dimensions of a sound corner-point GRIDHEAD (CheckGeometry says what
// is wrong with another).
bool HeadDims(const GridArrays& g, int dims[3]) {
    // Makes the same tests as CheckGeometry but reports nothing, because it serves the depth
    // watcher before the real check. After a false result dims may be partly filled and must not
    // be used.
    if (!g.gridhead || g.headArray.count < EclGridhead::MinSize) return false;
    const int* head = g.gridhead.as<int>();
    if (head[EclGridhead::Type] != EclGridhead::CornerPoint) return false;
    long long total = 1;
    for (int d = 0; d < 3; ++d) {
        dims[d] = head[EclGridhead::NX + d];
        if (dims[d] < 1 || (total *= dims[d]) > std::numeric_limits<int>::max()) return false;
    }
    return true;
}

// Checks the geometry of one grid against its GRIDHEAD, all sizes in a wide
// type, and gives its dimensions and cell count.
bool CheckGeometry(EclRecordFile& file, const GridArrays& g, const CString& local, int dims[3], long long& total) {
    // t points into title, so title has to outlive the messages. A missing array has no header to
    // point at, and its message gives the end of the file as the position.
    const CString title = GridTitle(local);
    const char* t = title.GetString();
    if (!g.gridhead) return file.Fail(file.GetSize(), AfxTr("%s没有 GRIDHEAD"), t);
    if (g.headArray.count < EclGridhead::MinSize)
        return file.Fail(g.headArray.headerOffset, AfxTr("%s的 GRIDHEAD 只有 %d 个元素"), t, g.headArray.count);
    const int* head = g.gridhead.as<int>();
    if (head[EclGridhead::Type] != EclGridhead::CornerPoint)
        return file.Fail(g.headArray.headerOffset, AfxTr("%s的网格类型 %d 不是角点网格"), t, head[EclGridhead::Type]);
    total = 1;
    for (int d = 0; d < 3; ++d) {
        dims[d] = head[EclGridhead::NX + d];
        // Testing after each factor keeps the product within 64 bits, as both factors are at most
        // the int maximum. 2000000 x 2000 x 1 is refused at the second dimension with 4000000000.
        // The test for values below 1 comes first, so a pair of negative dimensions cannot pass as
        // a positive product.
        if (dims[d] < 1 || (total *= dims[d]) > std::numeric_limits<int>::max())
            return file.Fail(g.headArray.headerOffset, AfxTr("%s的网格维数 %d x %d x %d 无效"), t, head[EclGridhead::NX],
                             head[EclGridhead::NY], head[EclGridhead::NZ]);
    }
    // Widened before adding 1, since a dimension may be the int maximum. A 10 x 20 x 5 grid has 11
    // * 21 = 231 pillars, so COORD needs 6 * 231 = 1386 values, ZCORN 8 * 1000 = 8000 and ACTNUM,
    // if present, 1000.
    const long long pillars = (static_cast<long long>(dims[0]) + 1) * (static_cast<long long>(dims[1]) + 1);
    if (!g.coord) return file.Fail(file.GetSize(), AfxTr("%s没有 COORD"), t);
    if (g.coordArray.count != 6 * pillars)
        return file.Fail(g.coordArray.headerOffset, AfxTr("%s的 COORD 有 %d 个值，%d x %d 的网格应有 %lld 个"), t,
                         g.coordArray.count, dims[0], dims[1], 6 * pillars);
    if (!g.zcorn) return file.Fail(file.GetSize(), AfxTr("%s没有 ZCORN"), t);
    if (g.zcornArray.count != 8 * total)
        return file.Fail(g.zcornArray.headerOffset, AfxTr("%s的 ZCORN 有 %d 个值，应有 %lld 个"), t, g.zcornArray.count,
                         8 * total);
    if (g.actnum && g.actnumArray.count != total)
        return file.Fail(g.actnumArray.headerOffset, AfxTr("%s的 ACTNUM 有 %d 个值，应有 %lld 个"), t, g.actnumArray.count,
                         total);
    return true;
}

}  // namespace

bool ktEclGridFile::ReadGrid(const CString& path) {
    EclRecordFile file;
    // Used as "return file.Fail(...), fail();": Fail records the reason in the file object, then
    // fail copies it to m_strError and supplies the false that is returned.
    auto fail = [&]() {
        m_strError = file.GetError();
        return false;
    };
    file.ReportTo(&m_reading);
    if (!file.Open(path)) return fail();
    m_case.files.push_back(path);
    GridArrays main;
    // locals[i] holds the raw arrays of m_case.localGrids[i]. Both lists grow together at LGR, and
    // the checks after the loop pair them by index.
    std::vector<GridArrays> locals;
    // The arrays of a local grid stand between LGR and ENDLGR; everything
    // else, before, between or after such blocks, is the main grid's. The
    // connections NNC1/NNC2 belong to the grid numbered by the NNCHEAD before
    // them (0: the main grid; n: the n-th local grid, which NNCL/NNCG of
    // the section join to the main grid); NNA1/NNA2 join the two local grids
    // an NNCHEADA numbers.
    CString local;
    bool deferredZcorn = false;
    // Starting at 0 gives NNC1/NNC2 without an NNCHEAD before them to the main grid. The number
    // stays in force until the next NNCHEAD or NNCHEADA.
    int nncGrid = 0;
    AUptrArray<char> nnc1, nnc2;
    EclArray nnc1Array, nnc2Array;
    std::map<int, LocalConnections> localNnc;  // by grid number
    std::vector<AmalgamationSection> amalgamations;
    // Appending lets a local grid have its connections spread over several sections. The main
    // grid's NNC1 and NNC2, in contrast, may occur once.
    auto appendInts = [&](const EclArray& a, std::vector<int>& into) {
        AUptrArray<char> data;
        if (!file.ReadInts(a, data)) return false;
        into.insert(into.end(), data.as<int>(), data.as<int>() + a.count);
        return true;
    };
    // Next delivers the header alone, so each branch that goes on must read or skip the data of
    // the array; otherwise the next header would be looked for in the middle of it.
    while (!file.AtEnd()) {
        EclArray a;
        if (!file.Next(a)) return fail();
        bool ok = true, handled = false;
        if (a.keyword == "LGR") {
            // Only the first text counts as the name. Names must be unique because ReadInit finds
            // the local grid of its blocks by name.
            std::vector<CString> names;
            if (a.type.type != EclType::Char || a.count < 1)
                return file.Fail(a.headerOffset, AfxTr("LGR 应给出局部网格的名字")), fail();
            if (!file.ReadTexts(a, names)) return fail();
            local = names[0];
            if (local.IsEmpty()) return file.Fail(a.headerOffset, AfxTr("局部网格的名字为空")), fail();
            for (const EclLocalGrid& known : m_case.localGrids)
                if (known.name == local)
                    return file.Fail(a.headerOffset, AfxTr("局部网格 %s 出现了两次"), local.GetString()), fail();
            m_case.localGrids.emplace_back();
            m_case.localGrids.back().name = local;
            locals.emplace_back();
        } else if (a.keyword == "ENDLGR") {
            // The empty name sends the geometry arrays that follow to the main grid again.
            local.Empty();
            ok = file.Skip(a);
        } else if (a.keyword == "NNCHEAD") {
            AUptrArray<char> head;
            if (a.type.type != EclType::Inte || a.count < 2)
                return file.Fail(a.headerOffset, AfxTr("NNCHEAD 应有至少 2 个整数")), fail();
            ok = file.ReadInts(a, head);
            // The number is stored unchecked, as local grids may still follow in the file;
            // TakeLocalConnections compares it with their final count.
            if (ok) nncGrid = head.as<int>()[1];
            // This creates the map entry even if no connections follow, so a wrong grid number is
            // noticed in that case too.
            if (ok && nncGrid != 0) localNnc[nncGrid].head = a;
        } else if (a.keyword == "NNCHEADA") {
            AUptrArray<char> head;
            if (a.type.type != EclType::Inte || a.count < 2)
                return file.Fail(a.headerOffset, AfxTr("NNCHEADA 应有至少 2 个整数")), fail();
            ok = file.ReadInts(a, head);
            // The first two integers are the numbers of the joined local grids, counted from 1.
            // NNA1 and NNA2 go to the newest section in the list.
            if (ok) amalgamations.push_back({a, head.as<int>()[0], head.as<int>()[1], {}, {}, {}, {}});
            nncGrid = -1;  // the NNC1/NNC2 of no grid until the next NNCHEAD
        } else if (!amalgamations.empty() && nncGrid == -1 && (a.keyword == "NNA1" || a.keyword == "NNA2")) {
            AmalgamationSection& section = amalgamations.back();
            (a.keyword == "NNA1" ? section.first : section.second) = a;
            ok = appendInts(a, a.keyword == "NNA1" ? section.cells1 : section.cells2);
        } else if (nncGrid > 0 &&
                   (a.keyword == "NNC1" || a.keyword == "NNC2" || a.keyword == "NNCL" || a.keyword == "NNCG")) {
            LocalConnections& section = localNnc[nncGrid];
            // The slots form two pairs that TakeLocalConnections relies on: 0 and 1 join cells
            // within the local grid, 2 and 3 join a local cell to a main grid cell.
            const int slot = a.keyword == "NNC1" ? 0 : a.keyword == "NNC2" ? 1 : a.keyword == "NNCL" ? 2 : 3;
            section.arrays[slot] = a;
            ok = appendInts(a, section.cells[slot]);
        } else if (local.IsEmpty() && nncGrid == 0 && (a.keyword == "NNC1" || a.keyword == "NNC2")) {
            AUptrArray<char>& held = a.keyword == "NNC1" ? nnc1 : nnc2;
            if (held) return file.Fail(a.headerOffset, AfxTr("主网格中数组 %s 出现了两次"), a.keyword.GetString()), fail();
            (a.keyword == "NNC1" ? nnc1Array : nnc2Array) = a;
            ok = file.ReadInts(a, held);
        } else if (local.IsEmpty() && a.keyword == "ZCORN" && m_watchDepths) {
            // Read after the loop, once ACTNUM is known, for the watcher.
            if (deferredZcorn)
                return file.Fail(a.headerOffset, AfxTr("%s中数组 %s 出现了两次"), GridTitle(local).GetString(), "ZCORN"),
                       fail();
            // ACTNUM may stand after ZCORN, and the watcher wants it first. The flag also catches
            // a second ZCORN, which TakeGeometry cannot see while main.zcorn is still null.
            deferredZcorn = true;
            main.zcornArray = a;
            // The copy in main.zcornArray is what ReadFloats needs to return to the skipped data.
            ok = file.Skip(a);
        } else if (!TakeGeometry(file, a, local, local.IsEmpty() ? main : locals.back(), handled)) {
            return fail();
        } else if (handled) {
        } else if (local.IsEmpty() && a.keyword == "MAPAXES") {
            std::vector<double> values;
            // Any number of values is accepted at this point; the test for exactly 6 follows after
            // the loop. A later MAPAXES replaces an earlier one.
            ok = file.ReadDoubles(a, values);
            m_case.mapAxes.assign(values.begin(), values.end());
        } else if (local.IsEmpty() && a.keyword == "GRIDUNIT") {
            std::vector<CString> texts;
            ok = file.ReadTexts(a, texts);
            // Blank texts are left out and the others joined by one space: METRES and a blank give
            // METRES, METRES and MAP give "METRES MAP".
            for (const CString& t : texts)
                if (!t.IsEmpty()) m_case.gridUnit += (m_case.gridUnit.IsEmpty() ? "" : " ") + t;
        } else {
            ok = file.Skip(a);
        }
        if (!ok) return fail();
    }
    if (deferredZcorn) {
        ktEclGridFile::DepthsSeen seen;
        int dims[3];
        // The watcher is asked only when the dimensions and the lengths of ZCORN and ACTNUM fit
        // together, as it indexes by them. Otherwise seen stays empty, the values are read
        // unwatched, and CheckGeometry names what is wrong.
        if (HeadDims(main, dims)) {
            const long long total = static_cast<long long>(dims[0]) * dims[1] * dims[2];
            if (main.zcornArray.count == 8 * total && (!main.actnum || main.actnumArray.count == total))
                seen = m_watchDepths(dims, main.actnum ? main.actnum.as<int>() : nullptr);
        }
        // Has to come before CheckGeometry, which takes a null main.zcorn for a missing array.
        if (!file.ReadFloats(main.zcornArray, main.zcorn, seen)) return fail();
    }
    int dims[3];
    long long total = 0;
    if (!CheckGeometry(file, main, CString(), dims, total)) return fail();
    if (!m_case.mapAxes.empty() && m_case.mapAxes.size() != 6)
        return file.Fail(file.GetSize(), AfxTr("MAPAXES 有 %d 个值，应有 6 个"), static_cast<int>(m_case.mapAxes.size())),
               fail();

    m_case.dims = AUptrArray<int>(new int[3]{dims[0], dims[1], dims[2]});
    // These arrays share the memory that was read, so the large geometry exists once.
    m_case.coord = AsFloats(main.coord);
    m_case.coordCount = main.coordArray.count;
    m_case.zcorn = AsFloats(main.zcorn);
    m_case.zcornCount = main.zcornArray.count;
    // Without ACTNUM the pointer stays null, which EclCountActive and ReadCellArray understand as
    // all cells active.
    if (main.actnum) m_case.actnum = AUptrArray<int>(main.actnum, main.actnum.as<int>());
    m_case.cells = EclCountActive(m_case.actnum.get(), total);
    if (m_case.cells < 0)
        return file.Fail(main.actnumArray.headerOffset, AfxTr("活动单元太多，超出网格能容纳的个数")), fail();

    // Local grids are checked after the main grid because HOSTNUM needs its cell count. An LGR
    // block without geometry arrays fails here, at the missing GRIDHEAD.
    for (size_t l = 0; l < locals.size(); ++l) {
        EclLocalGrid& grid = m_case.localGrids[l];
        const GridArrays& g = locals[l];
        long long localTotal = 0;
        if (!CheckGeometry(file, g, grid.name, grid.dims, localTotal)) return fail();
        if (!g.hostnum || g.hostArray.count != localTotal)
            return file.Fail(g.hostnum ? g.hostArray.headerOffset : file.GetSize(),
                             AfxTr("局部网格 %s 的 HOSTNUM 有 %d 个值，应有 %lld 个"), grid.name.GetString(),
                             g.hostnum ? g.hostArray.count : 0, localTotal),
                   fail();
        // HOSTNUM names for each local cell the main grid cell around it, counted from 1 over
        // active and inactive cells alike. Values from 1 to total are therefore valid, and 0 is
        // not.
        const int* host = g.hostnum.as<int>();
        for (long long n = 0; n < localTotal; ++n)
            if (host[n] < 1 || host[n] > total)
                return file.Fail(g.hostArray.headerOffset, AfxTr("局部网格 %s 的 HOSTNUM 第 %lld 个值 %d 不是主网格的单元"),
                                 grid.name.GetString(), n + 1, host[n]),
                       fail();
        grid.coord = AsFloats(g.coord);
        grid.coordCount = g.coordArray.count;
        grid.zcorn = AsFloats(g.zcorn);
        grid.zcornCount = g.zcornArray.count;
        if (g.actnum) grid.actnum = AUptrArray<int>(g.actnum, g.actnum.as<int>());
        grid.hostnum = AUptrArray<int>(g.hostnum, g.hostnum.as<int>());
        grid.cells = EclCountActive(grid.actnum.get(), localTotal);
        if (grid.cells < 0) return file.Fail(g.headArray.headerOffset, AfxTr("局部网格的活动单元太多")), fail();
    }

    // Entry c of both arrays together is one connection, so one array without the other, or of
    // another length, is refused. Cell numbers stay counted from 1 in m_case.
    if (nnc1 || nnc2) {
        if (!nnc1 || !nnc2 || nnc1Array.count != nnc2Array.count)
            return file.Fail((nnc1 ? nnc1Array : nnc2Array).headerOffset, AfxTr("NNC1 有 %d 个值，NNC2 有 %d 个，应一样多"),
                             nnc1 ? nnc1Array.count : 0, nnc2 ? nnc2Array.count : 0),
                   fail();
        const int* from = nnc1.as<int>();
        const int* to = nnc2.as<int>();
        for (int c = 0; c < nnc1Array.count; ++c)
            if (from[c] < 1 || from[c] > total || to[c] < 1 || to[c] > total)
                return file.Fail(nnc1Array.headerOffset, AfxTr("第 %d 个非相邻连接 (%d, %d) 的单元不在主网格内"), c + 1,
                                 from[c], to[c]),
                       fail();
        m_case.nnc1.assign(from, from + nnc1Array.count);
        m_case.nnc2.assign(to, to + nnc2Array.count);
    }
    // Success stops at the left side with true; a failure runs fail(), which passes the message on
    // and returns false.
    return TakeLocalConnections(file, localNnc, amalgamations, total) || fail();
}

// Needs the checked dimensions of the local grids, so it runs last in ReadGrid. The cell lists are
// moved out of both containers, which are of no use to the caller afterwards.
bool ktEclGridFile::TakeLocalConnections(EclRecordFile& file, std::map<int, LocalConnections>& sections,
                                         std::vector<AmalgamationSection>& amalgamations, long long mainTotal) {
    const int grids = static_cast<int>(m_case.localGrids.size());
    // Takes an index counted from 0, whereas the files count local grids from 1; hence the "- 1"
    // in the calls.
    auto totalOf = [&](int g) {
        const EclLocalGrid& grid = m_case.localGrids[static_cast<size_t>(g)];
        return static_cast<long long>(grid.dims[0]) * grid.dims[1] * grid.dims[2];
    };
    // Two arrays of one connection each: as many values, each a cell of
    // its grid (1 .. the grid's cell count).
    auto pair = [&](const CString& title, const char* names[2], const EclArray* arrays, std::vector<int>* cells,
                    const long long limits[2]) {
        // Two empty lists pass, so a local grid may have connections of one kind without the
        // other. For unequal lists the message points at the first array if it has values,
        // otherwise at the second.
        if (cells[0].size() != cells[1].size())
            return file.Fail((arrays[0].count ? arrays[0] : arrays[1]).headerOffset,
                             AfxTr("%s中 %s 有 %d 个值，%s 有 %d 个，应一样多"), title.GetString(), names[0],
                             static_cast<int>(cells[0].size()), names[1], static_cast<int>(cells[1].size()));
        for (size_t c = 0; c < cells[0].size(); ++c)
            for (int side = 0; side < 2; ++side)
                if (cells[side][c] < 1 || cells[side][c] > limits[side])
                    return file.Fail(arrays[side].headerOffset, AfxTr("%s中 %s 第 %d 个值 %d 不是网格的单元（应在 1 到 %lld 之间）"),
                                     title.GetString(), names[side], static_cast<int>(c) + 1, cells[side][c],
                                     limits[side]);
        return true;
    };
    for (auto& entry : sections) {
        const int g = entry.first;
        LocalConnections& section = entry.second;
        // With two local grids the numbers 1 and 2 are valid. The main grid's 0 does not get this
        // far, since ReadGrid makes no entry for it.
        if (g < 1 || g > grids)
            return file.Fail(section.head.headerOffset, AfxTr("NNCHEAD 的网格号 %d 不是局部网格的（文件有 %d 个局部网格）"),
                             g, grids);
        EclLocalGrid& grid = m_case.localGrids[static_cast<size_t>(g - 1)];
        const CString title = GridTitle(grid.name);
        static const char* own[2] = {"NNC1", "NNC2"};
        static const char* host[2] = {"NNCL", "NNCG"};
        // Both ends of an own connection lie in the local grid. For NNCL/NNCG the first side is
        // limited by the local grid and the second by the main grid.
        const long long ownLimits[2] = {totalOf(g - 1), totalOf(g - 1)}, hostLimits[2] = {totalOf(g - 1), mainTotal};
        if (!pair(title, own, &section.arrays[0], &section.cells[0], ownLimits) ||
            !pair(title, host, &section.arrays[2], &section.cells[2], hostLimits))
            return false;
        grid.nnc1 = std::move(section.cells[0]);
        grid.nnc2 = std::move(section.cells[1]);
        grid.nncLocal = std::move(section.cells[2]);
        grid.nncGlobal = std::move(section.cells[3]);
    }
    for (AmalgamationSection& section : amalgamations) {
        // A local grid joined to itself is refused too; connections within one grid belong in its
        // NNC1/NNC2.
        if (section.grid1 < 1 || section.grid1 > grids || section.grid2 < 1 || section.grid2 > grids ||
            section.grid1 == section.grid2)
            return file.Fail(section.head.headerOffset,
                             AfxTr("NNCHEADA 的网格号 %d, %d 不是两个局部网格的（文件有 %d 个局部网格）"), section.grid1,
                             section.grid2, grids);
        const CString title = FormatString(AfxTr("局部网格 %s 与 %s 之间的连接"),
                                           m_case.localGrids[static_cast<size_t>(section.grid1 - 1)].name.GetString(),
                                           m_case.localGrids[static_cast<size_t>(section.grid2 - 1)].name.GetString());
        static const char* names[2] = {"NNA1", "NNA2"};
        // pair expects its two arrays side by side, but the section keeps them as separate
        // members.
        const EclArray arrays[2] = {section.first, section.second};
        std::vector<int> cells[2] = {std::move(section.cells1), std::move(section.cells2)};
        const long long limits[2] = {totalOf(section.grid1 - 1), totalOf(section.grid2 - 1)};
        if (!pair(title, names, arrays, cells, limits)) return false;
        EclLocalGridConnections connections;
        // The grid numbers become indexes into localGrids, so grid 2 is stored as 1. The cell
        // numbers in cells1 and cells2 stay counted from 1.
        connections.grid1 = section.grid1 - 1;
        connections.grid2 = section.grid2 - 1;
        connections.cells1 = std::move(cells[0]);
        connections.cells2 = std::move(cells[1]);
        m_case.localGridConnections.push_back(std::move(connections));
    }
    return true;
}

namespace {

// A per-cell array of a grid moved into a property block (one value per
// active cell); arrays of one value per grid cell are reduced to the
// active cells.
bool ReadCellArray(EclRecordFile& file, const EclArray& a, int cells, long long total, const int* actnum,
                   int unitSystem, AUptr<TORVPropBlock>& out) {
    // a.count must be either cells or total, which the callers check beforehand; the reduction
    // below relies on it. Doubles are read through ReadFloats and stored as REAL, so a block has
    // 4-byte values in each case.
    const EclType type = a.type.type;
    AUptr<TORVPropBlock> block = MakeAUptr<TORVPropBlock>();
    block->name = a.keyword;
    block->unit = type == EclType::Inte ? CString("NULL") : EclPropertyUnit(a.keyword, unitSystem);
    block->type = type == EclType::Inte ? "INTE" : "REAL";
    block->timeStep = -1;
    // This is the count after the reduction. The data array itself may be longer when the file
    // gave one value per grid cell.
    block->count = cells;
    if (!(type == EclType::Inte ? file.ReadInts(a, block->data) : file.ReadFloats(a, block->data))) return false;
    if (a.count != cells) {
        // One value per cell of the grid: the active cells' values, in
        // natural order, are moved to the front.
        int* values = block->data.as<int>();
        // Floats are moved as ints too, which keeps their 4 bytes unchanged. Working in place is
        // possible because to does not run ahead of n: with ACTNUM 1 0 1 1 the values 5 6 7 8
        // become 5 7 8 at the front, and count is 3.
        int to = 0;
        for (long long n = 0; n < total; ++n)
            if (!actnum || actnum[n] != 0) values[to++] = values[n];
    }
    out = block;
    return true;
}

}  // namespace

bool ktEclGridFile::ReadInit(const CString& path, bool readProperties) {
    EclRecordFile file;
    auto fail = [&]() {
        m_strError = file.GetError();
        return false;
    };
    file.ReportTo(&m_reading);
    if (!file.Open(path)) return fail();
    m_case.files.push_back(path);
    EclArray a;
    AUptrArray<char> intehead;
    if (!file.Next(a)) return fail();
    // The minimum size covers the positions read from h below, so it is tested before the first of
    // them is used.
    if (a.keyword != "INTEHEAD" || a.type.type != EclType::Inte || a.count < ih::MinSize)
        return file.Fail(a.headerOffset, AfxTr("静态数据文件应以至少 %d 个整数的 INTEHEAD 开始"), ih::MinSize), fail();
    if (!file.ReadInts(a, intehead)) return fail();
    const int* h = intehead.as<int>();
    const int* dims = m_case.dims.get();
    const int cells = m_case.GetCells();
    const long long total = static_cast<long long>(dims[0]) * dims[1] * dims[2];
    // Together with the active cell count below, this refuses an init file that belongs to another
    // grid, before its values could be assigned to the wrong cells.
    if (h[ih::NX] != dims[0] || h[ih::NY] != dims[1] || h[ih::NZ] != dims[2])
        return file.Fail(a.headerOffset, AfxTr("INTEHEAD 的网格维数 %d x %d x %d 与网格文件的 %d x %d x %d 不符"), h[ih::NX],
                         h[ih::NY], h[ih::NZ], dims[0], dims[1], dims[2]),
               fail();
    // Property arrays may hold one value per active cell, with no cell numbers, so both files have
    // to agree on this count.
    if (h[ih::ActiveCells] != cells)
        return file.Fail(a.headerOffset, AfxTr("INTEHEAD 的活动单元个数 %d 与网格文件 ACTNUM 的 %d 不符"),
                         h[ih::ActiveCells], cells),
               fail();
    // Set before the loop, because ReadCellArray chooses the property units by it.
    m_case.unitSystem = h[ih::UnitSystem];
    m_case.startDate = TORVDate(h[ih::Year], h[ih::Month], h[ih::Day]);
    if (!m_case.startDate.IsValid())
        return file.Fail(a.headerOffset, AfxTr("INTEHEAD 的开始日期 %d-%d-%d 无效"), h[ih::Year], h[ih::Month], h[ih::Day]),
               fail();

    // The arrays between LGR and ENDLGR are the local grid's; the main
    // grid's stand before, between and after such blocks.
    EclLocalGrid* local = nullptr;
    // Together with local this gives three states: local set means a known local grid, both unset
    // the main grid, and outsideLocal an unknown one. Without the third, arrays of an unknown
    // local grid could land among the main grid's properties. local points into m_case.localGrids,
    // so that list must not grow during the loop.
    bool outsideLocal = false;  // in a block of a local grid the grid file does not have
    while (!file.AtEnd()) {
        if (!file.Next(a)) return fail();
        if (a.keyword == "LGR") {
            std::vector<CString> names;
            if (a.type.type != EclType::Char || a.count < 1)
                return file.Fail(a.headerOffset, AfxTr("LGR 应给出局部网格的名字")), fail();
            if (!file.ReadTexts(a, names)) return fail();
            // Dropping the previous grid first matters when its block was not closed by ENDLGR and
            // the new name is unknown.
            local = nullptr;
            for (EclLocalGrid& known : m_case.localGrids)
                if (known.name == names[0]) local = &known;
            outsideLocal = !local;
            if (!local)
                m_case.warnings.push_back(FormatString(AfxTr("文件 %s 的局部网格 %s 不在网格文件中，其数组未输入"),
                                                       path.GetString(), names[0].GetString()));
            continue;
        }
        if (a.keyword == "ENDLGR" || a.keyword == "LGRSGONE") {
            // LGRSGONE returns to the main grid in the same way as ENDLGR.
            local = nullptr;
            outsideLocal = false;
            if (!file.Skip(a)) return fail();
            continue;
        }
        const EclType type = a.type.type;
        // Texts and logical values have no place in a property block, so arrays of those types are
        // skipped further down.
        const bool numeric = type == EclType::Inte || type == EclType::Real || type == EclType::Doub;
        if (!local && !outsideLocal && a.keyword == "TRANNNC" && type != EclType::Inte && numeric) {
            // Stands before the readProperties test, so the transmissibilities are taken even when
            // no properties are wanted. Value c belongs to the pair nnc1[c], nnc2[c], which makes
            // a list of another length unusable.
            std::vector<double> values;
            if (!file.ReadDoubles(a, values)) return fail();
            if (values.size() == m_case.nnc1.size())
                m_case.nncTransmissibility.assign(values.begin(), values.end());
            else
                m_case.warnings.push_back(FormatString(
                    AfxTr("文件 %s 的数组 TRANNNC 有 %d 个值，应有 %d 个（网格文件的非相邻连接数），未输入"),
                    path.GetString(), a.count, static_cast<int>(m_case.nnc1.size())));
            continue;
        }
        if (local && (a.keyword == "TRANNNC" || a.keyword == "TRANGL") && type != EclType::Inte && numeric) {
            // Within the local grid, and between it and the main grid.
            const bool own = a.keyword == "TRANNNC";
            // TRANNNC goes with the grid's own NNC1/NNC2 pairs, TRANGL with its NNCL/NNCG pairs to
            // the main grid.
            const size_t expected = own ? local->nnc1.size() : local->nncLocal.size();
            std::vector<double> values;
            if (!file.ReadDoubles(a, values)) return fail();
            if (values.size() == expected)
                (own ? local->nncTransmissibility : local->hostTransmissibility).assign(values.begin(), values.end());
            else
                m_case.warnings.push_back(FormatString(
                    AfxTr("文件 %s 中局部网格 %s 的数组 %s 有 %d 个值，应有 %d 个（网格文件的非相邻连接数），未输入"),
                    path.GetString(), local->name.GetString(), a.keyword.GetString(), a.count,
                    static_cast<int>(expected)));
            continue;
        }
        if (!readProperties || outsideLocal || !numeric || IsInitHeaderArray(a.keyword)) {
            if (!file.Skip(a)) return fail();
            continue;
        }
        if (local) {
            // Inside the block the local grid's own headers (LGRHEADI, ...,
            // INTEHEAD) come first; its arrays have one value per cell.
            const long long localTotal = static_cast<long long>(local->dims[0]) * local->dims[1] * local->dims[2];
            // Arrays of other lengths are skipped without a warning here, unlike those of the main
            // grid below. An INTEHEAD of the local grid has already been left out by
            // IsInitHeaderArray.
            if (a.keyword.Left(7) == "LGRHEAD" || (a.count != local->cells && a.count != localTotal)) {
                if (!file.Skip(a)) return fail();
                continue;
            }
            AUptr<TORVPropBlock> block;
            if (!ReadCellArray(file, a, local->cells, localTotal, local->actnum.get(), m_case.unitSystem, block))
                return fail();
            local->properties.push_back(block);
            continue;
        }
        // With 1000 cells of which 800 are active, arrays of 800 or 1000 values are taken; one of
        // 950 fits neither and is left out with a warning.
        if (a.count != cells && a.count != total) {
            // Not imported, but never without a word.
            m_case.warnings.push_back(
                FormatString(AfxTr("文件 %s 的数组 %s 有 %d 个值，应有 %d 个（活动单元）或 %lld 个（全部单元），未输入"),
                             path.GetString(), a.keyword.GetString(), a.count, cells, total));
            if (!file.Skip(a)) return fail();
            continue;
        }
        // A new block per array keeps the stored ones independent. Two arrays of the same name
        // give two properties, as names are not compared.
        AUptr<TORVPropBlock> block;
        if (!ReadCellArray(file, a, cells, total, m_case.actnum.get(), m_case.unitSystem, block)) return fail();
        m_case.properties.push_back(block);
    }
    return true;
}
