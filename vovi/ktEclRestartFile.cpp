/*
 * Reads the report steps of a reservoir simulation's restart output and repacks each into the
 * project's own blocks: cell properties, well tables and the solution arrays of local grids. Read
 * looks for the numbered files that follow the given one, or takes that file by itself; ReadFile
 * then indexes a file's arrays, splits them into steps and checks a step's INTEHEAD before reading
 * what is sized by it. The grid of the first step binds the later ones, across files too. A file
 * that ends early normally costs just the step it ends in, with a warning; when no whole step
 * remains, reading fails. Wrong lengths and missing saturations are gathered on the way and become
 * warnings at the end.
 */
#include "ktEclRestartFile.h"

#include "Messages.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include <dirent.h>
#include <sys/stat.h>

#include "EclRecordFile.h"

namespace ih = EclIntehead;
namespace iw = EclIwel;
namespace ic = EclIcon;

// The stored 0 is shared by oil injectors and any code not listed here, so the file's type cannot
// be recovered from the stored one. ReadFile puts the result in d[6] of the well's WELLDESC row.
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
// Zero and negative codes both count as shut. ReadFile consults this only for connections of an
// open well.
int ktEclRestartFile::StoreConnectionStatus(int fileStatus) { return fileStatus > 0 ? 1 : 0; }

namespace {

// The report step number of NAME.Xnnnn (or .xnnnn; formatted .Fnnnn or
// .fnnnn), with the letter in upper case; -1 otherwise.
int SeriesNumber(const std::string& file, std::string& base, char& letter) {
    // The extension must be six characters with its dot: CASE.X0012 has the dot at 4 and a size of
    // 10, and gives base CASE, letter X and number 12. The last dot counts, so the base may
    // contain dots itself.
    const size_t dot = file.find_last_of('.');
    if (dot == std::string::npos || file.size() - dot != 6) return -1;
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(file[dot + 1])));
    if (letter != 'X' && letter != 'F') return -1;
    // Exactly four digits are left to read, so the number stays within 9999 and cannot overflow.
    int number = 0;
    for (size_t c = dot + 2; c < file.size(); ++c) {
        if (!std::isdigit(static_cast<unsigned char>(file[c]))) return -1;
        number = number * 10 + (file[c] - '0');
    }
    // The base is set only for a name that passed; the letter may already have been overwritten
    // when -1 is returned.
    base = file.substr(0, dot);
    return number;
}

// Compares base names without regard to letter case. The sizes are compared first because the loop
// indexes both strings by the length of the first.
bool SameBase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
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

std::vector<std::pair<int, CString>> EclRestartSeries(const CString& pathName) {
    std::vector<std::pair<int, CString>> series;
    const std::string path = pathName.str();
    const size_t slash = path.find_last_of('/');
    // The folder is what opendir needs, the prefix what goes before the names found: a bare file
    // name searches "." but gives paths without a leading "./".
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string prefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base;
    char letter = 0;
    const int first = SeriesNumber(slash == std::string::npos ? path : path.substr(slash + 1), base, letter);
    if (first < 0) return series;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return series;
    while (dirent* entry = readdir(dir)) {
        std::string otherBase;
        char otherLetter = 0;
        const int number = SeriesNumber(entry->d_name, otherBase, otherLetter);
        // A name that is not of a series gives -1, which is below any valid first number, so the
        // same test drops it. The letter must match too: F files do not join a series begun with
        // an X file.
        if (number < first || otherLetter != letter || !SameBase(base, otherBase)) continue;
        // Upper and lower case spellings of one step are one file.
        if (std::any_of(series.begin(), series.end(), [&](const auto& s) { return s.first == number; })) continue;
        const std::string file = prefix + entry->d_name;
        struct stat st;
        // A number enters the list only with a regular file, so a folder named like a step does
        // not keep another spelling of that step out.
        if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) series.emplace_back(number, CString(file));
    }
    closedir(dir);
    // readdir promises no order, while ReadSeries computes the gaps between neighbours and reads
    // the steps in this order.
    std::sort(series.begin(), series.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return series;
}

ktEclRestartFile::ktEclRestartFile(const CString& pathName) : m_strPathName(pathName) {}

namespace {

// What a step lacks for SOIL when INTEHEAD names no phase at all (the others
// are the arrays missing, "SWAT" or "SGAS").
const char* const kNoPhases = "no phases";

// "1, 2, 5" for messages.
CString StepList(const std::vector<int>& steps) {
    CString list;
    for (size_t s = 0; s < steps.size(); ++s) list += FormatString(s ? ", %d" : "%d", steps[s]);
    return list;
}

}  // namespace

// Groups steps by file, keyword and length found, so that a fault repeated through a run gives one
// warning. If SWAT has 900 values instead of 1000 in steps 10 and 20 of a unified file, there is
// one entry with the steps 10, 20.
void ktEclRestartFile::NoteWrongLength(const CString& path, int timeStep, const EclArray& array, int cells) {
    for (WrongLength& known : m_wrongLengths)
        if (known.path == path && known.keyword == array.keyword && known.count == array.count) {
            known.steps.push_back(timeStep);
            return;
        }
    m_wrongLengths.push_back({path, array.keyword, array.count, cells, {timeStep}});
}

// Runs after the last file, since a group of steps is complete only then. Read calls it after a
// failure as well, but clears the warnings again in that case.
void ktEclRestartFile::AddGatheredWarnings() {
    for (const WrongLength& w : m_wrongLengths)
        m_warnings.push_back(FormatString(AfxTr("文件 %s 报告步 %s 的数组 %s 有 %d 个值，应有 %d 个（活动单元），未输入"),
                                          w.path.GetString(), StepList(w.steps).GetString(), w.keyword.GetString(),
                                          w.count, w.cells));
    for (const auto& m : m_soilMissing)
        m_warnings.push_back(
            m.first == kNoPhases
                ? FormatString(AfxTr("报告步 %s 的 INTEHEAD 没有给出模拟的相，未由其他相的饱和度得出 SOIL"),
                               StepList(m.second).GetString())
                : FormatString(AfxTr("报告步 %s 缺少 %s，未由其他相的饱和度得出 SOIL"), StepList(m.second).GetString(),
                               m.first.GetString()));
}

// SOIL is what the other phases of the run leave; it is derived only when
// the step has the saturation of each of them, otherwise (`note`) the
// saturation missing is noted for the warning.
void ktEclRestartFile::AddSoil(std::vector<AUptr<TORVPropBlock>>& properties, int phases, int cells, int unitSystem,
                               int timeStep, bool note) {
    // Raw pointers into the blocks of `properties`; they are used before the new block is
    // appended.
    const TORVPropBlock *swat = nullptr, *sgas = nullptr;
    for (const AUptr<TORVPropBlock>& block : properties) {
        // A SOIL delivered by the file is kept and nothing is derived or noted.
        if (block->name == "SOIL") return;
        // An integer array of this name is passed over because the values are read as floats
        // below.
        if (block->name == "SWAT" && !block->IsIntType()) swat = block.get();
        if (block->name == "SGAS" && !block->IsIntType()) sgas = block.get();
    }
    const bool oil = (phases & ih::PhaseOil) != 0;
    const bool needWater = (phases & ih::PhaseWater) != 0, needGas = (phases & ih::PhaseGas) != 0;
    // Past this test the saturation of each needed phase is present, which the unchecked
    // dereferences of swat and sgas below rely on.
    if (oil && (swat || !needWater) && (sgas || !needGas)) {
        AUptr<TORVPropBlock> soil = MakeAUptr<TORVPropBlock>();
        soil->name = "SOIL";
        soil->unit = EclPropertyUnit("SOIL", unitSystem);
        soil->timeStep = timeStep;
        soil->count = cells;
        soil->type = "REAL";
        // Room for at least one 4-byte value, so that a grid without active cells still has a data
        // array.
        soil->data = AUptrArray<char>(new char[static_cast<size_t>(std::max(cells, 1)) * 4]);
        float* to = soil->data.as<float>();
        // The phases of INTEHEAD decide, not the arrays found: in a run of oil and water an SGAS
        // in the file is not subtracted.
        const float* w = needWater ? swat->data.as<float>() : nullptr;
        const float* g = needGas ? sgas->data.as<float>() : nullptr;
        // With SWAT 0.2 and SGAS 0.1 a cell gets SOIL 0.7; without a gas phase it gets 0.8. The
        // result is not clamped to the range 0 to 1.
        for (int p = 0; p < cells; ++p) to[p] = 1.0f - (w ? w[p] : 0.0f) - (g ? g[p] : 0.0f);
        properties.push_back(soil);
        return;
    }
    // A run that names phases but not oil has no SOIL to derive, so the text stays empty and no
    // warning follows. When both saturations are missing, only SWAT is named.
    CString missing;
    if (!oil) missing = phases == 0 ? kNoPhases : "";
    else if (needWater && !swat) missing = "SWAT";
    else if (needGas && !sgas) missing = "SGAS";
    if (!note || missing.IsEmpty()) return;
    auto found = std::find_if(m_soilMissing.begin(), m_soilMissing.end(),
                              [&](const auto& m) { return m.first == missing; });
    // insert returns the place of the new entry, so `found` stays usable although the vector may
    // have moved its elements. Entries keep the order in which they first appeared.
    if (found == m_soilMissing.end()) found = m_soilMissing.insert(m_soilMissing.end(), {missing, {}});
    found->second.push_back(timeStep);
}

// Starts from a clean state, so it can be called again. On failure the steps and warnings are
// dropped together, and the caller finds the reason in m_strError; m_files keeps the files that
// were reached.
bool ktEclRestartFile::Read() {
    m_steps.clear();
    m_files.clear();
    m_warnings.clear();
    m_wrongLengths.clear();
    m_soilMissing.clear();
    m_strCutReason.Empty();
    // -1 means that no step has fixed the grid yet. 0 cannot serve for this, as it is a valid
    // number of active cells; it replaces a remaining -1 at the end.
    m_nCells = -1;
    m_strError.Empty();
    bool ok = true;
    const auto series = EclRestartSeries(m_strPathName);
    // Only running out of memory is caught here; failures of the files come back as false with
    // m_strError already set.
    try {
        ok = ReadSeries(series);
    } catch (const std::bad_alloc&) {
        ok = false;
        m_strError = m_reading.OutOfMemory();
    }
    AddGatheredWarnings();
    if (!ok) {
        m_steps.clear();
        m_warnings.clear();
        m_nCells = -1;
    }
    if (m_nCells < 0) m_nCells = 0;
    return ok;
}

// Reads the files of the series in ascending order, or the named file alone when there is no
// series. Missing steps are only warned about.
bool ktEclRestartFile::ReadSeries(const std::vector<std::pair<int, CString>>& series) {
    bool ok = true;
    if (series.empty()) {
        // The -1 says that the name gives no step number, so ReadFile insists on a file with
        // SEQNUM.
        ok = ReadFile(m_strPathName, -1);
    } else {
        // Report steps are written every so many steps; a number missing
        // from that rhythm is a step whose file is not there.
        int stride = 0;
        // The smallest gap between neighbours is taken as the rhythm. Numbers are distinct and
        // ascending, so with two files or more it is at least 1 and the loop stepping by it ends;
        // with one file neither loop runs.
        for (size_t f = 1; f < series.size(); ++f) {
            const int gap = series[f].first - series[f - 1].first;
            stride = stride == 0 ? gap : std::min(stride, gap);
        }
        // Files 10, 20, 40 and 50 have gaps of 10, 20 and 10, so the stride is 10 and step 30 is
        // reported missing.
        std::vector<int> missing;
        for (size_t f = 1; f < series.size(); ++f)
            for (int n = series[f - 1].first + stride; n < series[f].first; n += stride) missing.push_back(n);
        if (!missing.empty())
            m_warnings.push_back(FormatString(AfxTr("重启动文件序列 %s 中缺少报告步 %s 的文件，这些报告步未输入"),
                                              m_strPathName.GetString(), StepList(missing).GetString()));
        for (const auto& file : series)
            if (!(ok = ReadFile(file.second, file.first))) break;
        // A series file with an incomplete step returns true so that the others are still read. If
        // that left no step at all, the last such reason becomes the error.
        if (ok && m_steps.empty()) {
            ok = false;
            m_strError = m_strCutReason;
        }
    }
    return ok;
}

// Appends the steps of one file to m_steps. `seriesStep` is the number from the file name, or -1;
// a SEQNUM in the file takes precedence over it. On false m_strError holds the reason, and steps
// already appended are left for Read to clear.
bool ktEclRestartFile::ReadFile(const CString& path, int seriesStep) {
    EclRecordFile file;
    std::vector<EclArray> arrays;
    // Copies the file's error to m_strError. Elsewhere file.Fail sets the message first and this
    // follows after a comma, so the order of the two matters.
    auto fail = [&]() {
        m_strError = file.GetError();
        return false;
    };
    file.ReportTo(&m_reading);
    if (!file.Open(path)) return fail();
    // A file that ends inside an array (cut short, or still being written)
    // gives the whole steps before the one it ends in.
    bool cut = false;
    int64_t cutOffset = 0;
    CString cutReason;
    // Index lists the arrays before any data is read. If it stops inside an array, the whole
    // arrays before that one are still in the list and can be used; any other error, or an empty
    // list, fails.
    if (!file.Index(arrays)) {
        if (!file.EndsInsideArray() || arrays.empty()) return fail();
        cut = true;
        // Both are taken now because the further reads on this file below can replace its error.
        cutOffset = file.GetErrorOffset();
        cutReason = file.GetError();
    }
    m_files.push_back(path);
    if (arrays.empty()) return file.Fail(0, AfxTr("文件中没有数组")), fail();
    // A unified file starts every step with SEQNUM; a file of a series
    // holds one step and starts with its INTEHEAD.
    const bool unified = arrays[0].keyword == "SEQNUM";
    if (!unified && arrays[0].keyword != "INTEHEAD")
        return file.Fail(0, AfxTr("重启动文件应以 SEQNUM 或 INTEHEAD 开始，实际是 %s"), arrays[0].keyword.GetString()), fail();
    if (!unified) {
        // Without SEQNUM only the file's name numbers its one step.
        if (seriesStep < 0)
            return file.Fail(0, AfxTr("重启动文件没有 SEQNUM，也不是按报告步编号的文件（.X0001 等），无法得知报告步")), fail();
        // Counts the INTEHEADs of the main grid only, since each local grid brings its own between
        // LGR and ENDLGR. A second one would mean a second step, which cannot be told apart or
        // numbered without SEQNUM.
        bool local = false;
        int heads = 0;
        for (const EclArray& x : arrays) {
            if (x.keyword == "LGR") local = true;
            if (x.keyword == "ENDLGR" || x.keyword == "LGRSGONE") local = false;
            if (!local && x.keyword == "INTEHEAD" && ++heads == 2)
                return file.Fail(x.headerOffset, AfxTr("重启动文件没有 SEQNUM，却有不止一个报告步的 INTEHEAD")), fail();
        }
    }
    if (cut) {
        // The step the file ends in is left out: in a unified file from its
        // SEQNUM on (unless the cut array is the next step's SEQNUM), in a
        // file of a series the whole file.
        size_t keep = 0;
        int cutStep = seriesStep;
        if (unified) {
            EclArray cutArray;
            // Reads the header of the cut array again to learn its keyword. If it is the SEQNUM of
            // a further step, the arrays before it form whole steps and none is dropped.
            file.Seek(cutOffset);
            const bool nextStep = !file.Next(cutArray) && cutArray.headerOffset == cutOffset &&
                                  cutArray.keyword == "SEQNUM";
            // With 7 arrays and the last SEQNUM at index 5, the loop goes back to 6 and the final
            // decrement gives 5, so that SEQNUM and what follows it are dropped. The loop finds
            // one, as a unified file begins with SEQNUM.
            keep = arrays.size();
            if (!nextStep) {
                while (keep > 0 && arrays[keep - 1].keyword != "SEQNUM") --keep;
                if (keep > 0) --keep;
            }
            // -1 selects the message without a step number. It stays when nothing was dropped or
            // when the number of the dropped step cannot be read.
            cutStep = -1;
            if (keep < arrays.size()) {
                AUptrArray<char> seq;
                if (arrays[keep].count == 1 && file.ReadInts(arrays[keep], seq)) cutStep = seq.as<int>()[0];
            }
        }
        // The last change to `arrays`: the loop below keeps pointers to its elements, which a
        // later resize could invalidate.
        arrays.resize(keep);
        // Counts the steps of earlier files as well as those kept in this one, one per SEQNUM.
        int wholeSteps = static_cast<int>(m_steps.size());
        for (const EclArray& x : arrays) wholeSteps += x.keyword == "SEQNUM";
        m_warnings.push_back(
            cutStep >= 0
                ? FormatString(AfxTr("文件 %s 在偏移 %lld 处结束于报告步 %d 之中（文件不完整或仍在写入），该步未输入；"
                               "输入了此前 %d 个完整的报告步"),
                               path.GetString(), static_cast<long long>(cutOffset), cutStep, wholeSteps)
                : FormatString(AfxTr("文件 %s 在偏移 %lld 处结束于最后一个完整报告步之后（文件不完整或仍在写入）；"
                               "输入了 %d 个完整的报告步"),
                               path.GetString(), static_cast<long long>(cutOffset), wholeSteps));
        // A series file is always left empty here unless it is unified. Its reason is kept in case
        // no other file gives a step.
        if (arrays.empty()) {
            if (!unified) {
                m_strCutReason = cutReason;
                return true;  // the series goes on without this step
            }
            m_strError = cutReason;
            return false;
        }
    }

    size_t a = 0;
    // One turn per step: sort the step's arrays by role, check INTEHEAD, then read properties,
    // wells and local grids. A file without SEQNUM takes a single turn, as `end` then runs to the
    // last array.
    while (a < arrays.size()) {
        // The arrays of this step: up to the next SEQNUM.
        size_t end = a + 1;
        while (end < arrays.size() && !(unified && arrays[end].keyword == "SEQNUM")) ++end;
        TimeStep step;
        step.timeStep = seriesStep;
        const EclArray* intehead = nullptr;
        const EclArray *iwel = nullptr, *xwel = nullptr, *zwel = nullptr, *icon = nullptr;
        // Arrays between STARTSOL and ENDSOL go to `solution`, other unrecognised ones to `loose`.
        // Which list supplies the properties is known only after the whole step has been sorted.
        std::vector<const EclArray*> solution, loose;
        bool inSolution = false, sawSolution = false, local = false;
        // The arrays of each local grid's block: its INTEHEAD and solution.
        struct LocalArrays {
            const EclArray* name = nullptr;
            const EclArray* intehead = nullptr;
            std::vector<const EclArray*> solution;
            bool inSolution = false;
        };
        std::vector<LocalArrays> locals;
        // This pass only sorts pointers; apart from SEQNUM no data is read, so the order of the
        // arrays within the step does not matter to the reading below.
        for (size_t b = a; b < end; ++b) {
            const EclArray& x = arrays[b];
            const CString& k = x.keyword;
            // The arrays between LGR and ENDLGR belong to a local grid.
            if (k == "LGR") {
                local = true;
                locals.emplace_back();
                locals.back().name = &x;
                continue;
            }
            if (k == "ENDLGR" || k == "LGRSGONE") {
                local = false;
                continue;
            }
            // Nothing of a local block reaches the main grid's variables. Without this an IWEL or
            // INTEHEAD of a local grid would replace or stand in for the main grid's. Local arrays
            // outside the solution section are passed over.
            if (local) {
                LocalArrays& l = locals.back();
                if (k == "INTEHEAD" && !l.intehead) l.intehead = &x;
                else if (k == "STARTSOL") l.inSolution = true;
                else if (k == "ENDSOL") l.inSolution = false;
                else if (l.inSolution) l.solution.push_back(&x);
                continue;
            }
            if (k == "SEQNUM") {
                AUptrArray<char> seq;
                // A wrong count needs a message of its own, while a failed read has already left
                // one in `file`.
                if (x.count != 1 || !file.ReadInts(x, seq))
                    return x.count != 1 ? (file.Fail(x.headerOffset, AfxTr("SEQNUM 应有 1 个整数")), fail()) : fail();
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
        // Index sees no error here because the file ends exactly between two arrays; only the
        // missing ENDSOL shows that the step is incomplete.
        if (inSolution && end == arrays.size()) {
            // The last step stops inside its solution: the file ends between
            // two arrays of a step still being written.
            m_strCutReason = FormatString(
                AfxTr("文件 %s 的报告步 %d 在偏移 %lld 处没有 ENDSOL 就结束了（文件不完整或仍在写入），该步未输入"),
                path.GetString(), step.timeStep, static_cast<long long>(arrays.back().endOffset));
            // In a unified file with no step before this one there is nothing to deliver. In a
            // series the other files may still give steps, so it remains a warning there.
            if (m_steps.empty() && unified) {
                m_strError = m_strCutReason;
                return false;
            }
            m_warnings.push_back(m_strCutReason);
            break;
        }
        if (!intehead) return file.Fail(arrays[a].headerOffset, AfxTr("报告步缺少 INTEHEAD")), fail();
        // The length is checked before the data is read because the fixed positions used below lie
        // in this array.
        if (intehead->type.type != EclType::Inte || intehead->count < ih::MinSize)
            return file.Fail(intehead->headerOffset, AfxTr("INTEHEAD 应有至少 %d 个整数"), ih::MinSize), fail();
        AUptrArray<char> headData;
        if (!file.ReadInts(*intehead, headData)) return fail();
        const int* h = headData.as<int>();
        const int dims[3] = {h[ih::NX], h[ih::NY], h[ih::NZ]};
        // The limit is tested after each factor: `total` is within int before a multiplication by
        // an int, so the product fits long long. 2000 x 2000 x 1000 is refused at the third
        // factor, being above 2147483647.
        long long total = 1;
        for (int d = 0; d < 3; ++d)
            if (dims[d] < 1 || (total *= dims[d]) > std::numeric_limits<int>::max())
                return file.Fail(intehead->headerOffset, AfxTr("INTEHEAD 的网格维数 %d x %d x %d 无效"), dims[0], dims[1],
                                 dims[2]),
                       fail();
        const int cells = h[ih::ActiveCells];
        if (cells < 0 || cells > total)
            return file.Fail(intehead->headerOffset, AfxTr("INTEHEAD 的活动单元个数 %d 无效"), cells), fail();
        // The steps share one grid: dimensions and number of active cells must equal those of the
        // step before, also when that came from another file of the series.
        if (m_nCells >= 0 && (cells != m_nCells || dims[0] != m_nDims[0] || dims[1] != m_nDims[1] ||
                              dims[2] != m_nDims[2]))
            return file.Fail(intehead->headerOffset, AfxTr("报告步 %d 的网格与前面的报告步不同"), step.timeStep), fail();
        m_nCells = cells;
        std::copy(dims, dims + 3, m_nDims);
        step.date = TORVDate(h[ih::Year], h[ih::Month], h[ih::Day]);
        if (!step.date.IsValid())
            return file.Fail(intehead->headerOffset, AfxTr("报告步 %d 的日期 %d-%d-%d 无效"), step.timeStep, h[ih::Year],
                             h[ih::Month], h[ih::Day]),
                   fail();
        const int unitSystem = h[ih::UnitSystem];

        // Solution arrays: one value per active cell. Between STARTSOL and
        // ENDSOL every numeric array is one; without them only the arrays
        // known as cell properties are expected to be.
        const std::vector<const EclArray*>& candidates = sawSolution ? solution : loose;
        // In a step without STARTSOL a numeric array of unknown keyword is still taken when it has
        // one value per active cell. With another length it is skipped silently there, since it
        // need not be a cell property.
        for (const EclArray* x : candidates) {
            const EclType type = x->type.type;
            if (type != EclType::Real && type != EclType::Doub && type != EclType::Inte) continue;
            if (x->count != cells) {
                if (sawSolution || EclIsCellProperty(x->keyword)) NoteWrongLength(path, step.timeStep, *x, cells);
                continue;
            }
            AUptr<TORVPropBlock> block = MakeAUptr<TORVPropBlock>();
            block->name = x->keyword;
            block->unit = EclPropertyUnit(x->keyword, unitSystem);
            block->timeStep = step.timeStep;
            block->count = cells;
            // DOUB arrays are stored as REAL, since ReadFloats delivers them as floats; only INTE
            // stays integer.
            block->type = type == EclType::Inte ? "INTE" : "REAL";
            if (!(type == EclType::Inte ? file.ReadInts(*x, block->data) : file.ReadFloats(*x, block->data)))
                return fail();
            step.properties.push_back(block);
        }
        const int phases = h[ih::Phases];
        // Comes after the loop, because SWAT, SGAS and a SOIL of the file may stand in any order.
        AddSoil(step.properties, phases, cells, unitSystem, step.timeStep, true);

        // Wells.
        const int wells = std::max(h[ih::Wells], 0);
        const int slots = std::max(h[ih::MaxConnections], 0);
        const int iwelWidth = h[ih::IwelWidth], zwelWidth = h[ih::ZwelWidth], iconWidth = h[ih::IconWidth];
        const int xwelWidth = h[ih::XwelWidth];
        std::vector<CString> names;
        AUptrArray<char> iwelData, iconData;
        std::vector<double> xwelValues;
        if (wells > 0) {
            // Checks that a table is present and has the type and length that INTEHEAD implies, so
            // that the row arithmetic below stays inside it. Returns false with the message set in
            // `file`.
            auto need = [&](const EclArray* x, const char* name, long long count, EclType type) {
                if (!x) return file.Fail(intehead->headerOffset, AfxTr("报告步 %d 有 %d 口井，但缺少 %s"), step.timeStep, wells,
                                         name);
                if (x->type.type != type || x->count != count)
                    return file.Fail(x->headerOffset, AfxTr("%s 有 %d 个元素（类型 %s），应有 %lld 个"), name, x->count,
                                     x->typeText.GetString(), count);
                return true;
            };
            // The widths are the row lengths used for indexing; a row shorter than the minimum
            // would let a fixed column reach into the next well's row.
            if (iwelWidth < iw::MinWidth || zwelWidth < 1 || (slots > 0 && iconWidth < ic::MinWidth))
                return file.Fail(intehead->headerOffset, AfxTr("INTEHEAD 的井表宽度 %d、%d、%d 无效"), iwelWidth, zwelWidth,
                                 iconWidth),
                       fail();
            // Computed in long long first: the arrays are counted in int, and the product of three
            // factors from the file can exceed it.
            const long long iconCount = static_cast<long long>(wells) * slots * iconWidth;
            if (iconCount > std::numeric_limits<int>::max() ||
                static_cast<long long>(wells) * iwelWidth > std::numeric_limits<int>::max())
                return file.Fail(intehead->headerOffset, AfxTr("井表的大小超出范围")), fail();
            if (!need(iwel, "IWEL", static_cast<long long>(wells) * iwelWidth, EclType::Inte) ||
                !need(zwel, "ZWEL", static_cast<long long>(wells) * zwelWidth, EclType::Char) ||
                !need(icon, "ICON", iconCount, EclType::Inte))
                return fail();
            std::vector<CString> words;
            if (!file.ReadInts(*iwel, iwelData) || !file.ReadTexts(*zwel, words) || !file.ReadInts(*icon, iconData))
                return fail();
            // The first word of each ZWEL row is the well's name; with a width of 3, well index 2
            // takes word 6.
            for (int w = 0; w < wells; ++w) names.push_back(words[static_cast<size_t>(w) * zwelWidth]);
            // XWEL is optional: if it is absent or has another shape, the step keeps its wells
            // without rates and pressures, and no warning is given.
            if (xwel && xwelWidth >= EclXwel::MinWidth &&
                xwel->count == static_cast<long long>(wells) * xwelWidth && xwel->type.type == EclType::Doub) {
                if (!file.ReadDoubles(*xwel, xwelValues)) return fail();
            }
        }
        struct NamedValue {
            const char* name;
            int index;
        };
        // The order here is the column order of WELLDYN and of the names and units in CHARPARS.
        static const NamedValue kWellValues[] = {{"WOPR", EclXwel::OilRate},
                                                 {"WWPR", EclXwel::WaterRate},
                                                 {"WGPR", EclXwel::GasRate},
                                                 {"WLPR", EclXwel::LiquidRate},
                                                 {"WBHP", EclXwel::BottomHolePressure}};
        const int valueCount = xwelValues.empty() ? 0 : static_cast<int>(std::size(kWellValues));

        // The packed tables (see ktWellCollection).
        const int descWidth = 12, perfWidth = 6;
        std::vector<int> desc(static_cast<size_t>(wells) * descWidth, 0);
        // Each well has room for `slots` rows, whether it uses them or not; unused rows stay zero.
        std::vector<int> perf(static_cast<size_t>(wells) * slots * perfWidth, 0);
        std::vector<float> dyn(static_cast<size_t>(wells) * valueCount, 0.0f);
        long long totalPerfs = 0;
        const int* iwelValues = iwelData ? iwelData.as<int>() : nullptr;
        const int* iconValues = iconData ? iconData.as<int>() : nullptr;
        auto inGrid = [&](int i, int j, int k) {
            return i >= 1 && i <= dims[0] && j >= 1 && j <= dims[1] && k >= 1 && k <= dims[2];
        };
        for (int w = 0; w < wells; ++w) {
            const int* r = iwelValues + static_cast<long long>(w) * iwelWidth;
            const int connections = r[iw::Connections];
            if (connections < 0 || connections > slots)
                return file.Fail(iwel->headerOffset, AfxTr("报告步 %d 井 %s 的射孔数 %d 不在 0 到 %d 之间"), step.timeStep,
                                 names[w].GetString(), connections, slots),
                       fail();
            // The head layer is that of the first connection; a well
            // without connections stands on the top layer.
            const int headK = inGrid(r[iw::I], r[iw::J], r[iw::K]) ? r[iw::K] : 1;
            if (!inGrid(r[iw::I], r[iw::J], headK))
                return file.Fail(iwel->headerOffset, AfxTr("报告步 %d 井 %s 的井口位置 (%d, %d) 不在网格内"), step.timeStep,
                                 names[w].GetString(), r[iw::I], r[iw::J]),
                       fail();
            // Columns not assigned here stay 0 from the vector's initial values. d[3] is the
            // 1-based well number that p[4] repeats in the connection rows.
            int* d = desc.data() + static_cast<size_t>(w) * descWidth;
            d[0] = r[iw::I], d[1] = r[iw::J], d[2] = headK, d[3] = w + 1, d[4] = connections;
            d[6] = StoreWellType(r[iw::Type]);
            d[8] = 1;
            d[10] = StoreWellStatus(r[iw::Status]);
            for (int c = 0; c < connections; ++c) {
                // Source and target rows share this index but not their widths: with 5 slots,
                // connection 2 of well index 1 is row 7 and starts at 42 in `perf`, whose rows are
                // 6 wide.
                const long long slot = static_cast<long long>(w) * slots + c;
                const int* q = iconValues + slot * iconWidth;
                if (!inGrid(q[ic::I], q[ic::J], q[ic::K]))
                    return file.Fail(icon->headerOffset, AfxTr("报告步 %d 井 %s 第 %d 个射孔的位置 (%d, %d, %d) 不在网格内"),
                                     step.timeStep, names[w].GetString(), c + 1, q[ic::I], q[ic::J], q[ic::K]),
                           fail();
                int* p = perf.data() + slot * perfWidth;
                p[0] = c + 1, p[1] = q[ic::I], p[2] = q[ic::J], p[3] = q[ic::K], p[4] = w + 1;
                // Nothing flows through the connections of a well that is
                // not open, so they are not shown open either.
                p[5] = d[10] ? StoreConnectionStatus(q[ic::Status]) : 0;
            }
            // Counts the connections in use, not the slots; it goes into TotalPerfs, while
            // MaxPerfs holds the slots per well.
            totalPerfs += connections;
            for (int v = 0; v < valueCount; ++v)
                dyn[static_cast<size_t>(w) * valueCount + v] =
                    static_cast<float>(xwelValues[static_cast<size_t>(w) * xwelWidth + kWellValues[v].index]);
        }

        // The widths and counts written here describe the blocks packed below, so a change of
        // descWidth, perfWidth or the value list must reach both; they take them from the same
        // constants.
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

        // Copies the bytes, so the vectors may go when the step is done. At least 4 bytes are
        // allocated, and memcpy is skipped for a count of 0, where the pointer may be null as it
        // is for PERFDYN.
        auto pack = [](TORVBlock& block, const char* name, const char* type, const void* bytes, size_t count,
                       size_t size) {
            block.header = TORVBlockHeader(name, static_cast<int>(count), type);
            block.data = AUptrArray<char>(new char[std::max<size_t>(count * size, 4)]);
            if (count) std::memcpy(block.data.get(), bytes, count * size);
        };
        // Texts are stored in fixed fields of 8 characters, padded with blanks and cut when
        // longer: WOPR takes its 4 letters and 4 blanks.
        auto packTexts = [&](TORVBlock& block, const char* name, const std::vector<CString>& texts) {
            std::vector<char> bytes(texts.size() * 8, ' ');
            for (size_t t = 0; t < texts.size(); ++t)
                std::memcpy(bytes.data() + t * 8, texts[t].GetString(),
                            static_cast<size_t>(std::min(texts[t].GetLength(), 8)));
            pack(block, name, "CHAR", bytes.data(), texts.size(), 8);
        };
        pack(step.intePar, "INTEPARS", "INTE", par.data(), par.size(), 4);
        // All names come first, then all units: with 5 values, entry 1 is WWPR and entry 6 its
        // unit. Without XWEL values the block is empty.
        std::vector<CString> charPar;
        for (int v = 0; v < valueCount; ++v) charPar.push_back(kWellValues[v].name);
        for (int v = 0; v < valueCount; ++v) charPar.push_back(EclWellValueUnit(kWellValues[v].index, unitSystem));
        packTexts(step.charPar, "CHARPARS", charPar);
        std::vector<CString> aux;
        // A name takes two fields of 8, so up to 16 characters of it are kept; a short name leaves
        // the second field blank.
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
        for (int b = 0; b < TORVWELL::nBlocks; ++b) {
            step.well.header[b] = blocks[b].header;
            step.well.data[b] = blocks[b].data;
        }
        // The local grids' solution arrays: one value per active cell of
        // the local grid (INTEHEAD of its block); others are named in a
        // warning, as the main grid's are.
        for (const LocalArrays& l : locals) {
            std::vector<CString> names;
            // As for SEQNUM, a wrong type or count gets its own message, while a failed read keeps
            // the one already in `file`.
            if (l.name->type.type != EclType::Char || l.name->count < 1 || !file.ReadTexts(*l.name, names))
                return l.name->type.type != EclType::Char || l.name->count < 1
                           ? (file.Fail(l.name->headerOffset, AfxTr("LGR 应给出局部网格的名字")), fail())
                           : fail();
            if (!l.intehead || l.intehead->type.type != EclType::Inte || l.intehead->count < ih::MinSize)
                return file.Fail(l.name->headerOffset, AfxTr("报告步 %d 的局部网格 %s 缺少至少 %d 个整数的 INTEHEAD"),
                                 step.timeStep, names[0].GetString(), ih::MinSize),
                       fail();
            AUptrArray<char> localHead;
            if (!file.ReadInts(*l.intehead, localHead)) return fail();
            EclLocalStep localStep;
            localStep.name = names[0];
            // The local grid has its own number of active cells; the main grid's number plays no
            // part in checking its arrays.
            localStep.cells = localHead.as<int>()[ih::ActiveCells];
            for (const EclArray* x : l.solution) {
                const EclType type = x->type.type;
                if (type != EclType::Real && type != EclType::Doub && type != EclType::Inte) continue;
                if (x->count != localStep.cells) {
                    // Local arrays share the list of wrong lengths with the main grid's and are
                    // warned about in the same form.
                    NoteWrongLength(path, step.timeStep, *x, localStep.cells);
                    continue;
                }
                AUptr<TORVPropBlock> block = MakeAUptr<TORVPropBlock>();
                block->name = x->keyword;
                block->unit = EclPropertyUnit(x->keyword, unitSystem);
                block->timeStep = step.timeStep;
                block->count = localStep.cells;
                block->type = type == EclType::Inte ? "INTE" : "REAL";
                if (!(type == EclType::Inte ? file.ReadInts(*x, block->data) : file.ReadFloats(*x, block->data)))
                    return fail();
                localStep.properties.push_back(block);
            }
            // Uses the phases of the main grid's INTEHEAD. With `note` false, a saturation missing
            // in a local grid gives no warning.
            AddSoil(localStep.properties, phases, localStep.cells, unitSystem, step.timeStep, false);
            step.localGrids.push_back(std::move(localStep));
        }
        // The step is added only after all its parts have been read, so m_steps never holds a
        // partly read one.
        m_steps.push_back(std::move(step));
        a = end;
    }
    return true;
}
