#include "ktSummaryFile.h"

#include "Messages.h"

#include "EclRecordFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cctype>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <thread>
#include <unordered_set>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace rec = EclRecord;

namespace {

// The name the file gives a vector without a well or group.
const char* const kNoName = ":+:+:+:+";
// Step times beyond this many days (a million years) are damage.
const double nMaxDays = 365.25e6;
// A restart chain longer than this is taken for a loop.
const int nMaxRestartDepth = 32;
// NUMS of a region-to-region vector: r1 + 32768 * (r2 + 10).
const int nRegionPairBase = 32768, nRegionPairOffset = 10;

// The positions in STARTDAT and DIMENS.
namespace Startdat {
enum { Day = 0, Month = 1, Year = 2, Hour = 3, Minute = 4, Microsecond = 5, MinSize = 3 };
}
namespace Dimens {
enum { Params = 0, NX = 1, NY = 2, NZ = 3, MinSize = 4 };
}

bool FileExists(const CString& path) {
    struct stat st;
    return stat(path.GetString(), &st) == 0 && S_ISREG(st.st_mode);
}

CString WithoutExtension(const CString& path) {
    const std::string& p = path.str();
    const size_t slash = p.find_last_of('/');
    const size_t dot = p.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return CString(p.substr(0, dot).c_str());
}

CString Directory(const CString& path) {
    const size_t slash = path.str().find_last_of('/');
    return slash == std::string::npos ? CString("") : CString(path.str().substr(0, slash + 1).c_str());
}

CString FileName(const CString& path) {
    const size_t slash = path.str().find_last_of('/');
    return slash == std::string::npos ? path : CString(path.str().substr(slash + 1).c_str());
}

std::string Ijk(int index, int nx, int ny) {
    if (nx <= 0 || ny <= 0) return "";
    // (64-bit: a damaged DIMENS may give a layer of more cells than an int holds.)
    const int64_t layer = int64_t(nx) * ny;
    return std::to_string(index % nx + 1) + ',' + std::to_string(index / nx % ny + 1) + ',' +
           std::to_string(index / layer + 1);
}

// The key of a vector as the file's conventions name it; empty for a
// vector without one (a well vector of no well, a cell vector of no cell).
// (Built by concatenation: a case may have hundreds of thousands.)
struct KeyInput {
    std::string keyword, name, lgr;
    int number = 0;
    int nx = 0, ny = 0;          // the grid, for cell vectors
    int lx = 0, ly = 0, lz = 0;  // local cell of an L vector (1-based)
};

std::string MakeKey(const KeyInput& in) {
    const std::string& kw = in.keyword;
    if (kw.empty()) return "";
    const bool named = !in.name.empty() && in.name != kNoName;
    const std::string number = std::to_string(in.number);
    switch (kw[0]) {
    case 'A':  // aquifer
        return in.number <= 0 ? "" : kw + ':' + number;
    case 'B':  // cell
        return in.number <= 0 ? "" : kw + ':' + Ijk(in.number - 1, in.nx, in.ny);
    case 'C':  // connection
        return in.number <= 0 || !named ? "" : kw + ':' + in.name + ':' + Ijk(in.number - 1, in.nx, in.ny);
    case 'G':
    case 'W':
        return named ? kw + ':' + in.name : "";
    case 'N':  // network node; NEWTON, NLINEARS are of the run
        return named ? kw + ':' + in.name : kw;
    case 'R':  // region, or a flow between two regions
        if (in.number <= 0) return "";
        if (in.number > nRegionPairBase)
            return kw + ':' + std::to_string(in.number % nRegionPairBase) + '-' +
                   std::to_string(in.number / nRegionPairBase - nRegionPairOffset);
        return kw + ':' + number;
    case 'S':  // segment; STEPTYPE is of the run
        if (!named) return kw;
        return in.number <= 0 ? "" : kw + ':' + in.name + ':' + number;
    case 'L':  // local grid: LB, LC, LW
        if (kw.size() >= 2 && !in.lgr.empty()) {
            const std::string local =
                std::to_string(in.lx) + ',' + std::to_string(in.ly) + ',' + std::to_string(in.lz);
            if (kw[1] == 'B') return kw + ':' + in.lgr + ':' + local;
            if (kw[1] == 'C' && named) return kw + ':' + in.lgr + ':' + in.name + ':' + local;
            if (kw[1] == 'W' && named) return kw + ':' + in.lgr + ':' + in.name;
            return "";
        }
        return kw;
    default:
        return kw;
    }
}

int32_t BigEndian32(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return static_cast<int32_t>(__builtin_bswap32(v));
}

// Where a PARAMS value lies, from the array's first data record.
int64_t ValueOffset(int param) {
    const int64_t recordBytes = int64_t(rec::nNumbersPerRecord) * 4 + 2 * rec::nMarkerBytes;
    return param / rec::nNumbersPerRecord * recordBytes + rec::nMarkerBytes + int64_t(param % rec::nNumbersPerRecord) * 4;
}

// The requested values ordered by their place in the PARAMS arrays, in
// runs of neighbours: the values of a run lie side by side in one record of
// every step's array.
struct ValueRuns {
    struct Run {
        int64_t at;          // of the first value, from the array's first data record
        size_t first, count;  // into `order`
    };
    std::vector<size_t> order;  // indices of the requests
    std::vector<Run> runs;

    explicit ValueRuns(const std::vector<int>& params) : order(params.size()) {
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return params[a] < params[b]; });
        for (size_t k = 0; k < order.size(); ++k) {
            const int p = params[order[k]];
            const bool follows = k > 0 && p == params[order[k - 1]] + 1 && p % rec::nNumbersPerRecord != 0;
            if (follows)
                ++runs.back().count;
            else
                runs.push_back({ValueOffset(p), k, 1});
        }
    }
};

// Turns rows of `count` big-endian values side by side (row r at rows[r] +
// at) into `count` columns of host-order values, one value per row (column
// c at columns[c]), a 4 x 4 tile at a time: the tile's rows are read whole
// and its columns written whole, in registers where the processor has them.
const size_t nTile = 4;

inline void TransposeTile(const char* const* rows, size_t width, size_t height, float* const* columns) {
#if defined(__SSE2__)
    if (width == nTile && height == nTile) {
        __m128i row[nTile];
        for (size_t r = 0; r < nTile; ++r) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r]));
            // Byte swap of each 32-bit lane: halves swapped, then the bytes of each half.
            const __m128i halves = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);
            row[r] = _mm_or_si128(_mm_slli_epi16(halves, 8), _mm_srli_epi16(halves, 8));
        }
        __m128 t0 = _mm_castsi128_ps(row[0]), t1 = _mm_castsi128_ps(row[1]);
        __m128 t2 = _mm_castsi128_ps(row[2]), t3 = _mm_castsi128_ps(row[3]);
        _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
        _mm_storeu_ps(columns[0], t0);
        _mm_storeu_ps(columns[1], t1);
        _mm_storeu_ps(columns[2], t2);
        _mm_storeu_ps(columns[3], t3);
        return;
    }
#endif
    for (size_t c = 0; c < width; ++c)
        for (size_t r = 0; r < height; ++r) {
            uint32_t word;
            std::memcpy(&word, rows[r] + 4 * c, 4);
            word = __builtin_bswap32(word);
            std::memcpy(columns[c] + r, &word, 4);
        }
}

// The columns go a band at a time, each band down every row: a band's
// piece of a row is read in sequence, and its columns' pieces stay in the
// cache until they are whole.
const size_t nBandColumns = 256;

void Transpose(const std::vector<const char*>& rows, int64_t at, float* const* columns, size_t count) {
    const char* tileRows[nTile];
    float* tileColumns[nTile];
    for (size_t band = 0; band < count; band += nBandColumns) {
        const size_t bandEnd = std::min(count, band + nBandColumns);
        for (size_t r0 = 0; r0 < rows.size(); r0 += nTile) {
            const size_t height = std::min(nTile, rows.size() - r0);
            for (size_t c0 = band; c0 < bandEnd; c0 += nTile) {
                const size_t width = std::min(nTile, bandEnd - c0);
                for (size_t r = 0; r < height; ++r) tileRows[r] = rows[r0 + r] + at + int64_t(c0) * 4;
                for (size_t c = 0; c < width; ++c) tileColumns[c] = columns[c0 + c] + r0;
                TransposeTile(tileRows, width, height, tileColumns);
            }
        }
    }
}

// Work on `count` items done in `parts` parts at once: f(first, last) on the
// caller's thread for the first part, on threads of their own for the others.
template <class F>
void ForEachPart(size_t count, unsigned parts, const F& f) {
    const size_t per = parts > 1 ? (count + parts - 1) / parts : count;
    std::vector<std::future<void>> others;
    for (size_t first = per; first < count; first += per)
        others.push_back(std::async(std::launch::async, [&f, first, last = std::min(count, first + per)] { f(first, last); }));
    f(0, std::min(count, per));
    for (auto& other : others) other.get();
}

// Reading every value of a large case goes on several processors: the
// columns' first touch (the kernel's page faults and zeroing, the largest
// part of the cost) and their filling.
unsigned PartsFor(size_t bytes) {
    const size_t nParallelBytes = size_t(64) << 20;
    const unsigned nMaxThreads = 8;
    if (bytes < nParallelBytes) return 1;
    // The processors this process may run on (taskset), not the machine's.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int processors = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
    return std::min(nMaxThreads, static_cast<unsigned>(std::max(1, processors)));
}

void ResizeColumns(std::vector<std::vector<float>>& values, size_t length) {
    ForEachPart(values.size(), PartsFor(values.size() * length * sizeof(float)), [&](size_t first, size_t last) {
        for (size_t i = first; i < last; ++i) values[i].resize(length);
    });
}

// Raw reads of the values files, one open file at a time.
class ValuesFile {
public:
    ~ValuesFile() { Close(); }
    bool Open(const CString& path, CString& error) {
        Close();
        m_fd = open(path.GetString(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) error.Format(AfxTr("无法打开文件（%s）"), std::strerror(errno));
        return m_fd >= 0;
    }
    void Close() {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }
    bool ReadAt(int64_t offset, char* out, int64_t bytes, CString& error) {
        while (bytes > 0) {
            const ssize_t n = pread(m_fd, out, static_cast<size_t>(bytes), offset);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (n < 0)
                    error.Format(AfxTr("读取失败（%s）"), std::strerror(errno));
                else
                    error = AfxTr("读取失败（文件意外结束）");
                return false;
            }
            out += n, offset += n, bytes -= n;
        }
        return true;
    }

private:
    int m_fd = -1;
};

}  // namespace

ktSummaryFile::ktSummaryFile() = default;
ktSummaryFile::~ktSummaryFile() = default;

bool ktSummaryFile::Fail(const CString& file, int64_t offset, const CString& reason) {
    m_strError.Format(AfxTr("文件 %s 偏移 %lld：%s"), file.GetString(), static_cast<long long>(offset), reason.GetString());
    return false;
}

CString ktSummaryFile::FindSpecFile(const CString& path) {
    const CString base = WithoutExtension(path);
    const CString extension = path.str().substr(base.str().size()).c_str();
    if ((extension.CompareNoCase(".SMSPEC") == 0 || extension.CompareNoCase(".FSMSPEC") == 0) && FileExists(path))
        return path;
    for (const char* ext : {".SMSPEC", ".FSMSPEC", ".smspec", ".fsmspec"})
        if (FileExists(base + ext)) return base + ext;
    if (FileExists(path + ".SMSPEC")) return path + ".SMSPEC";
    return "";
}

bool ktSummaryFile::Open(const CString& path) {
    m_Vectors.clear(), m_Params.clear(), m_Files.clear(), m_Steps.clear(), m_Days.clear(), m_Warnings.clear();
    m_pBase.reset(), m_nBaseSteps = 0, m_BaseVector.clear(), m_strError = "";
    const CString spec = FindSpecFile(path);
    if (spec.IsEmpty()) {
        m_strError.Format(AfxTr("找不到汇总文件 %s（.SMSPEC）"), path.GetString());
        return false;
    }
    m_strSpecPath = spec;
    m_strCaseName = FileName(WithoutExtension(spec));
    if (!ReadSpec(spec) || !IndexValues()) return false;
    return true;
}

bool ktSummaryFile::ReadSpec(const CString& path) {
    EclRecordFile file;
    if (!file.Open(path)) return Fail(path, 0, file.GetError());
    std::vector<CString> keywords, names, units, lgrs, restart;
    std::vector<int> nums, dimens, startdat, numlx, numly, numlz;
    const auto ints = [&](const EclArray& a, std::vector<int>& out) {
        AUptrArray<char> data;
        if (!file.ReadInts(a, data)) return false;
        out.assign(data.as<int>(), data.as<int>() + a.count);
        return true;
    };
    int64_t keywordsOffset = 0;
    while (!file.AtEnd()) {
        EclArray a;
        if (!file.Next(a)) {
            m_strError = file.GetError();
            return false;
        }
        bool ok = true;
        const CString& k = a.keyword;
        if (k == "KEYWORDS") ok = file.ReadTexts(a, keywords), keywordsOffset = a.headerOffset;
        else if (k == "WGNAMES" || k == "NAMES") ok = file.ReadTexts(a, names);
        else if (k == "UNITS") ok = file.ReadTexts(a, units);
        else if (k == "LGRS") ok = file.ReadTexts(a, lgrs);
        else if (k == "RESTART") ok = file.ReadTexts(a, restart);
        else if (k == "NUMS") ok = ints(a, nums);
        else if (k == "DIMENS") ok = ints(a, dimens);
        else if (k == "STARTDAT") ok = ints(a, startdat);
        else if (k == "NUMLX") ok = ints(a, numlx);
        else if (k == "NUMLY") ok = ints(a, numly);
        else if (k == "NUMLZ") ok = ints(a, numlz);
        else ok = file.Skip(a);
        if (!ok) {
            m_strError = file.GetError();
            return false;
        }
    }
    const int64_t end = file.GetSize();
    if (dimens.size() < Dimens::MinSize) return Fail(path, end, AfxTr("缺少数组 DIMENS"));
    if (startdat.size() < Startdat::MinSize) return Fail(path, end, AfxTr("缺少数组 STARTDAT"));
    if (keywords.empty() && dimens[Dimens::Params] != 0) return Fail(path, end, AfxTr("缺少数组 KEYWORDS"));
    m_nParams = dimens[Dimens::Params];
    CString reason;
    if (m_nParams < 0 || static_cast<size_t>(m_nParams) != keywords.size()) {
        reason.Format(AfxTr("KEYWORDS 的 %d 个名称与 DIMENS 的向量个数 %d 不符"), static_cast<int>(keywords.size()), m_nParams);
        return Fail(path, keywordsOffset, reason);
    }
    const auto sameLength = [&](const char* what, size_t size) {
        if (size == 0 || size == keywords.size()) return true;
        CString text;
        text.Format(AfxTr("%s 有 %d 个元素，KEYWORDS 有 %d 个"), what, static_cast<int>(size), static_cast<int>(keywords.size()));
        return Fail(path, keywordsOffset, text);
    };
    if (!sameLength("WGNAMES", names.size()) || !sameLength("NUMS", nums.size()) ||
        !sameLength("UNITS", units.size()) || !sameLength("LGRS", lgrs.size()) ||
        !sameLength("NUMLX", numlx.size()) || !sameLength("NUMLY", numly.size()) ||
        !sameLength("NUMLZ", numlz.size()))
        return false;
    m_nStartDay = startdat[Startdat::Day];
    m_nStartMonth = startdat[Startdat::Month];
    m_nStartYear = startdat[Startdat::Year];
    m_dStartHours = 0;
    if (startdat.size() > Startdat::Microsecond)
        m_dStartHours = startdat[Startdat::Hour] + startdat[Startdat::Minute] / 60.0 +
                        startdat[Startdat::Microsecond] / 3.6e9;

    std::unordered_set<std::string> seen;
    seen.reserve(keywords.size());
    m_Vectors.reserve(keywords.size());
    for (size_t v = 0; v < keywords.size(); ++v) {
        KeyInput in;
        in.keyword = keywords[v].str();
        in.name = v < names.size() ? names[v].str() : std::string();
        in.number = v < nums.size() ? nums[v] : 0;
        in.nx = dimens[Dimens::NX], in.ny = dimens[Dimens::NY];
        in.lgr = v < lgrs.size() ? lgrs[v].str() : std::string();
        in.lx = v < numlx.size() ? numlx[v] : 0;
        in.ly = v < numly.size() ? numly[v] : 0;
        in.lz = v < numlz.size() ? numlz[v] : 0;
        EclSummaryVector vector;
        std::string key = MakeKey(in);
        if (key.empty() || !seen.insert(key).second) continue;
        vector.key = CString(std::move(key));
        vector.keyword = keywords[v];
        vector.name = in.name == kNoName ? CString("") : CString(in.name);
        vector.number = in.number;
        vector.lgr = CString(in.lgr);
        vector.unit = v < units.size() ? units[v] : CString("");
        vector.param = static_cast<int>(v);
        m_Vectors.push_back(vector);
    }

    CString base;
    for (const CString& part : restart) base += part;
    if (!base.IsEmpty() && !OpenBase(base, m_nDepth)) return false;
    return true;
}

bool ktSummaryFile::OpenBase(const CString& restartName, int depth) {
    if (depth >= nMaxRestartDepth) {
        CString text;
        text.Format(AfxTr("算例 %s 的重启链超过 %d 层，不再读取它的基础算例 %s"), m_strCaseName.GetString(), nMaxRestartDepth,
                    restartName.GetString());
        m_Warnings.push_back(text);
        return true;
    }
    // The name is relative to the restart run's folder unless absolute.
    const CString base = restartName[0] == '/' ? restartName : Directory(m_strSpecPath) + restartName;
    auto run = std::make_unique<ktSummaryFile>();
    run->m_nDepth = depth + 1;
    if (!run->Open(base)) {
        CString text;
        text.Format(AfxTr("算例 %s 的基础算例 %s 无法读取，只读取了重启后的部分：%s"), m_strCaseName.GetString(),
                    restartName.GetString(), run->GetErrorMessage().GetString());
        m_Warnings.push_back(text);
        return true;
    }
    for (const CString& w : run->GetWarnings()) m_Warnings.push_back(w);
    m_pBase = std::move(run);
    return true;
}

bool ktSummaryFile::IndexValues() {
    const CString base = WithoutExtension(m_strSpecPath);
    // The formatted form's values are FUNSMRY or A0001 ...; names in the
    // case of the header file's extension.
    const std::string extension = m_strSpecPath.str().substr(base.str().size());
    m_bFormatted = extension.size() > 1 && (extension[1] == 'F' || extension[1] == 'f');
    const bool lower = extension.size() > 1 && std::islower(static_cast<unsigned char>(extension[1]));
    const char* unifiedExtension = m_bFormatted ? (lower ? ".funsmry" : ".FUNSMRY") : (lower ? ".unsmry" : ".UNSMRY");
    const char* seriesFormat = m_bFormatted ? (lower ? "%s.a%04d" : "%s.A%04d") : (lower ? "%s.s%04d" : "%s.S%04d");
    const CString unified = base + unifiedExtension;
    if (FileExists(unified)) {
        m_Files.push_back(unified);
    } else {
        for (int n = 1; n <= 9999; ++n) {
            CString name;
            name.Format(seriesFormat, base.GetString(), n);
            if (!FileExists(name)) break;
            m_Files.push_back(name);
        }
    }
    if (m_Files.empty()) {
        CString text;
        CString first;
        first.Format(seriesFormat, base.GetString(), 1);
        text.Format(AfxTr("找不到汇总数据文件 %s 或 %s"), unified.GetString(), first.GetString());
        return Fail(m_strSpecPath, 0, text);
    }
    for (size_t f = 0; f < m_Files.size(); ++f)
        if (!IndexFile(static_cast<int>(f), f + 1 == m_Files.size())) return false;

    // The time of every step, from TIME (days).
    int timeVector = -1;
    for (size_t v = 0; v < m_Vectors.size(); ++v)
        if (m_Vectors[v].keyword == "TIME") timeVector = static_cast<int>(v);
    if (timeVector < 0) return Fail(m_strSpecPath, 0, AfxTr("缺少时间向量 TIME"));
    std::vector<std::vector<float>> time;
    if (!ReadOwn({m_Vectors[static_cast<size_t>(timeVector)].param}, time, 0)) return false;
    std::vector<double> own(time[0].begin(), time[0].end());
    for (size_t s = 0; s < own.size(); ++s)
        if (!std::isfinite(own[s]) || std::fabs(own[s]) > nMaxDays) {
            CString text;
            text.Format(AfxTr("第 %d 个时间步的时间 %g 不是可用的天数"), static_cast<int>(s) + 1, own[s]);
            return Fail(m_Files[static_cast<size_t>(m_Steps[s].file)], m_Steps[s].dataOffset, text);
        }
    for (size_t s = 1; s < own.size(); ++s)
        if (!(own[s] >= own[s - 1])) {
            CString text;
            text.Format(AfxTr("第 %d 个时间步的时间 %g 早于前一个 %g"), static_cast<int>(s) + 1, own[s], own[s - 1]);
            return Fail(m_Files[static_cast<size_t>(m_Steps[s].file)], m_Steps[s].dataOffset, text);
        }

    if (m_pBase) {
        // The base run's steps before this run's first.
        const double first = own.empty() ? std::numeric_limits<double>::infinity() : own[0];
        const std::vector<double>& days = m_pBase->GetDays();
        m_nBaseSteps = static_cast<int>(std::lower_bound(days.begin(), days.end(), first) - days.begin());
        m_Days.assign(days.begin(), days.begin() + m_nBaseSteps);
        std::map<CString, int> baseIndex;
        for (size_t v = 0; v < m_pBase->GetVectors().size(); ++v)
            baseIndex.emplace(m_pBase->GetVectors()[v].key, static_cast<int>(v));
        for (const EclSummaryVector& v : m_Vectors) {
            auto found = baseIndex.find(v.key);
            m_BaseVector.push_back(found == baseIndex.end() ? -1 : found->second);
        }
    }
    m_Days.insert(m_Days.end(), own.begin(), own.end());
    m_Params.reserve(m_Vectors.size());
    for (const EclSummaryVector& v : m_Vectors) m_Params.push_back(v.param);
    return true;
}

// Walks one values file (SEQHDR, then MINISTEP and PARAMS per ministep) and
// keeps the position of every PARAMS array. The last file may end inside a
// ministep: the whole ones are kept, with a warning.
bool ktSummaryFile::IndexFile(int index, bool last) {
    const CString& path = m_Files[static_cast<size_t>(index)];
    EclRecordFile file;
    if (!file.Open(path)) return Fail(path, 0, file.GetError());
    while (!file.AtEnd()) {
        const int64_t at = file.GetOffset();
        EclArray a;
        if (!file.Next(a) || !file.Skip(a)) {
            if (last && file.EndsInsideArray()) {
                CString text;
                text.Format(AfxTr("文件 %s 在偏移 %lld 处结束于一个时间步之中（运行可能尚未结束），读取了其前的 %d 个完整时间步"),
                            path.GetString(), static_cast<long long>(at), static_cast<int>(m_Steps.size()));
                m_Warnings.push_back(text);
                break;
            }
            m_strError = file.GetError();
            return false;
        }
        if (a.keyword == "PARAMS") {
            if (a.type.type != EclType::Real || a.count != m_nParams) {
                CString text;
                text.Format(AfxTr("PARAMS 数组有 %d 个 %s 元素，应为 %d 个 REAL"), a.count, a.typeText.GetString(), m_nParams);
                return Fail(path, a.headerOffset, text);
            }
            m_Steps.push_back({index, a.headerOffset, a.dataOffset});
        }
    }
    return true;
}

void ktSummaryFile::ReleaseVectors() {
    std::vector<EclSummaryVector>().swap(m_Vectors);
    if (m_pBase) m_pBase->ReleaseVectors();
}

bool ktSummaryFile::ReadVectors(const std::vector<int>& vectors, std::vector<std::vector<float>>& values) {
    values.assign(vectors.size(), std::vector<float>());
    std::vector<int> params;
    for (int v : vectors) {
        if (v < 0 || static_cast<size_t>(v) >= m_Params.size()) {
            m_strError.Format(AfxTr("汇总文件 %s 没有第 %d 个向量"), m_strSpecPath.GetString(), v);
            return false;
        }
        params.push_back(m_Params[static_cast<size_t>(v)]);
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (auto& out : values) out.reserve(m_Days.size());
    if (m_pBase && m_nBaseSteps > 0) {
        std::vector<int> baseVectors;
        std::vector<size_t> which;
        for (size_t i = 0; i < vectors.size(); ++i) {
            const int b = m_BaseVector[static_cast<size_t>(vectors[i])];
            if (b >= 0) baseVectors.push_back(b), which.push_back(i);
        }
        std::vector<std::vector<float>> base;
        if (!baseVectors.empty() && !m_pBase->ReadVectors(baseVectors, base)) {
            m_strError = m_pBase->GetErrorMessage();
            return false;
        }
        for (auto& out : values) out.assign(static_cast<size_t>(m_nBaseSteps), nan);
        for (size_t i = 0; i < which.size(); ++i)
            std::copy(base[i].begin(), base[i].begin() + m_nBaseSteps, values[which[i]].begin());
    }
    return ReadOwn(params, values, values.empty() ? 0 : values[0].size());
}

// Appends this run's own values of those PARAMS positions to `values`,
// each of which holds `offset` values already.
bool ktSummaryFile::ReadOwn(const std::vector<int>& params, std::vector<std::vector<float>>& values, size_t offset) {
    if (values.size() != params.size()) values.assign(params.size(), std::vector<float>());
    ResizeColumns(values, offset + m_Steps.size());
    if (params.empty() || m_Steps.empty()) return true;
    // One value per record is cheap while the vectors are few; beyond that
    // reading each PARAMS array whole costs less.
    if (m_bFormatted) return ReadFormatted(params, values, offset);
    const bool few = params.size() * 32 < static_cast<size_t>(m_nParams) || params.size() <= 4;
    return few ? ReadScattered(params, values, offset) : ReadWhole(params, values, offset);
}

// Formatted files are read through the record reader, which holds each
// file's text; every PARAMS array is read whole.
bool ktSummaryFile::ReadFormatted(const std::vector<int>& params, std::vector<std::vector<float>>& values,
                                  size_t offset) {
    EclRecordFile file;
    int open = -1;
    for (size_t s = 0; s < m_Steps.size(); ++s) {
        const Step& step = m_Steps[s];
        if (step.file != open) {
            if (!file.Open(m_Files[static_cast<size_t>(step.file)])) {
                m_strError = file.GetError();
                return false;
            }
            open = step.file;
        }
        file.Seek(step.headerOffset);
        EclArray a;
        AUptrArray<char> data;
        if (!file.Next(a) || !file.ReadFloats(a, data)) {
            m_strError = file.GetError();
            return false;
        }
        const float* row = data.as<float>();
        for (size_t i = 0; i < params.size(); ++i) values[i][offset + s] = row[params[i]];
    }
    return true;
}

bool ktSummaryFile::ReadScattered(const std::vector<int>& params, std::vector<std::vector<float>>& values,
                                  size_t offset) {
    const int64_t recordBytes = int64_t(rec::nNumbersPerRecord) * 4 + 2 * rec::nMarkerBytes;
    ValuesFile file;
    int open = -1;
    CString reason;
    std::vector<char> buffer;
    for (size_t s = 0; s < m_Steps.size(); ++s) {
        const Step& step = m_Steps[s];
        const CString& path = m_Files[static_cast<size_t>(step.file)];
        if (step.file != open) {
            if (!file.Open(path, reason)) return Fail(path, 0, reason);
            open = step.file;
        }
        for (size_t i = 0; i < params.size(); ++i) {
            const int p = params[i];
            const int record = p / rec::nNumbersPerRecord, within = p % rec::nNumbersPerRecord;
            const int inRecord = std::min(rec::nNumbersPerRecord, m_nParams - record * rec::nNumbersPerRecord);
            // From the record's leading length to the value: the length is
            // checked, so a damaged record is not read as values.
            const int64_t at = step.dataOffset + record * recordBytes;
            const int64_t bytes = rec::nMarkerBytes + int64_t(within + 1) * 4;
            buffer.resize(static_cast<size_t>(bytes));
            if (!file.ReadAt(at, buffer.data(), bytes, reason)) return Fail(path, at, reason);
            if (BigEndian32(buffer.data()) != inRecord * 4) {
                reason.Format(AfxTr("PARAMS 的数据记录长度 %d 不是 %d"), BigEndian32(buffer.data()), inRecord * 4);
                return Fail(path, at, reason);
            }
            uint32_t word;
            std::memcpy(&word, buffer.data() + bytes - 4, 4);
            word = __builtin_bswap32(word);
            std::memcpy(&values[i][offset + s], &word, 4);
        }
    }
    return true;
}

// Reads the ministeps a block at a time: one read spans the block's PARAMS
// arrays (and the small arrays between them) and every record length is
// checked. The block is then turned into columns a tile at a time: the
// values of a run of neighbouring PARAMS positions over the block's steps,
// read row by row from the buffer and written column by column, so that
// both sides stay in the cache.
bool ktSummaryFile::ReadWhole(const std::vector<int>& params, std::vector<std::vector<float>>& values,
                              size_t offset) {
    const int64_t recordBytes = int64_t(rec::nNumbersPerRecord) * 4 + 2 * rec::nMarkerBytes;
    const int64_t span = EclDataSpan(EclTypeOf("REAL"), m_nParams);
    const size_t nBlockSteps = 64;
    const int64_t nMaxBlockBytes = int64_t(64) << 20;
    // The blocks: steps of one file, at most nBlockSteps and a bounded span.
    std::vector<std::pair<size_t, size_t>> blocks;
    for (size_t first = 0; first < m_Steps.size();) {
        const Step& head = m_Steps[first];
        size_t last = first + 1;
        while (last < m_Steps.size() && last - first < nBlockSteps && m_Steps[last].file == head.file &&
               m_Steps[last].dataOffset + span - head.dataOffset <= nMaxBlockBytes)
            ++last;
        blocks.emplace_back(first, last);
        first = last;
    }
    const ValueRuns runs(params);
    std::vector<const char*> rows;
    std::vector<float*> columns(params.size());  // in the runs' order
    // The next block is read while this one is turned into columns; the
    // reads themselves go one after another, on one descriptor per file.
    struct BlockRead {
        std::vector<char> bytes;
        bool ok = false;
        CString reason;
    };
    ValuesFile file;
    int open = -1;
    const auto readBlock = [&](size_t k, BlockRead& read) {
        const Step& head = m_Steps[blocks[k].first];
        const int64_t bytes = m_Steps[blocks[k].second - 1].dataOffset + span - head.dataOffset;
        read.bytes.resize(static_cast<size_t>(bytes));
        read.ok = true;
        if (head.file != open) {
            read.ok = file.Open(m_Files[static_cast<size_t>(head.file)], read.reason);
            open = read.ok ? head.file : -1;
        }
        read.ok = read.ok && file.ReadAt(head.dataOffset, read.bytes.data(), bytes, read.reason);
    };
    const unsigned parts = PartsFor(params.size() * m_Steps.size() * sizeof(float));
    BlockRead reads[2];
    std::future<void> next;
    if (!blocks.empty()) next = std::async(std::launch::async, readBlock, 0, std::ref(reads[0]));
    for (size_t k = 0; k < blocks.size(); ++k) {
        next.get();
        BlockRead& read = reads[k % 2];
        if (k + 1 < blocks.size()) next = std::async(std::launch::async, readBlock, k + 1, std::ref(reads[(k + 1) % 2]));
        const auto [first, last] = blocks[k];
        const Step& head = m_Steps[first];
        const CString& path = m_Files[static_cast<size_t>(head.file)];
        if (!read.ok) return Fail(path, head.dataOffset, read.reason);
        rows.clear();
        for (size_t s = first; s < last; ++s) {
            const char* data = read.bytes.data() + (m_Steps[s].dataOffset - head.dataOffset);
            for (int done = 0; done < m_nParams; done += rec::nNumbersPerRecord) {
                const int n = std::min(rec::nNumbersPerRecord, m_nParams - done);
                const char* record = data + int64_t(done / rec::nNumbersPerRecord) * recordBytes;
                if (BigEndian32(record) != n * 4 || BigEndian32(record + 4 + n * 4) != n * 4) {
                    CString reason;
                    reason.Format(AfxTr("PARAMS 的数据记录长度 %d/%d 不是 %d"), BigEndian32(record),
                                  BigEndian32(record + 4 + n * 4), n * 4);
                    return Fail(path, m_Steps[s].dataOffset + (record - data), reason);
                }
            }
            rows.push_back(data);
        }
        for (size_t c = 0; c < columns.size(); ++c) columns[c] = values[runs.order[c]].data() + offset + first;
        ForEachPart(runs.runs.size(), parts, [&](size_t first, size_t last) {
            for (size_t r = first; r < last; ++r) {
                const ValueRuns::Run& run = runs.runs[r];
                Transpose(rows, run.at, columns.data() + run.first, run.count);
            }
        });
    }
    return true;
}
