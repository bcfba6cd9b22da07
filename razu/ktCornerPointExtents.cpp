#include "ktCornerPointExtents.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Vectorise.h"

namespace {

// One row of corner depths into the extremes kept for each place of that
// row: a depth counts when its cell is active (`mask` 0; NaN otherwise)
// and it is finite. No branch, so that the loop is vectorised; a NaN is
// passed over by std::min and std::max as their second argument.
AFX_VECTORISE void WidenRow(const float* __restrict z, const float* __restrict mask, float* __restrict lo,
                            float* __restrict hi, long long count) {
    const float largest = std::numeric_limits<float>::max();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (long long x = 0; x < count; ++x) {
        const float d = z[x] + mask[x];
        const float v = std::fabs(d) <= largest ? d : nan;
        lo[x] = std::min(lo[x], v);
        hi[x] = std::max(hi[x], v);
    }
}

// The extremes of another range into `lo` and `hi`, place by place (no
// NaN there: a place without depths holds the infinities).
AFX_VECTORISE void WidenPlaces(const float* __restrict otherLo, const float* __restrict otherHi, float* __restrict lo,
                               float* __restrict hi, size_t count) {
    for (size_t x = 0; x < count; ++x) {
        lo[x] = std::min(lo[x], otherLo[x]);
        hi[x] = std::max(hi[x], otherHi[x]);
    }
}

}  // namespace

// The depths are taken in the order they are stored, into the extremes of
// each place of a row of 2 NX depths (2 NY rows, one for each j and dj; the
// layers fold onto them); Finish folds the places onto their pillars: place
// 2i+di of row 2j+dj lies on pillar (i+di, j+dj).
ktCornerPointExtents::ktCornerPointExtents(const int dims[3], const int* cells, bool naturalTable)
    : m_nx(dims[0]),
      m_ny(dims[1]),
      m_nz(dims[2]),
      m_total(8 * m_nx * m_ny * m_nz),
      m_cells(cells),
      m_naturalTable(naturalTable) {}

ktCornerPointExtents::~ktCornerPointExtents() = default;

void ktCornerPointExtents::FillMask(Range& range, long long layer) const {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const long long perLayer = m_nx * m_ny;
    const int* flags = m_cells ? m_cells + perLayer * layer : nullptr;
    for (long long c = 0; c < perLayer; ++c) {
        const bool active = !flags || (m_naturalTable ? flags[c] >= 0 : flags[c] != 0);
        range.mask[2 * c] = range.mask[2 * c + 1] = active ? 0.0f : nan;
    }
    range.maskLayer = layer;
}

void ktCornerPointExtents::AddTo(Range& range, const float* z, long long first, long long count) const {
    const long long width = 2 * m_nx, rows = 2 * m_ny;
    for (long long at = first, end = first + count; at < end;) {
        const long long x = at % width, row = (at / width) % rows, layer = at / (width * rows * 2);
        if (layer != range.maskLayer) FillMask(range, layer);
        const long long n = std::min(end - at, width - x);
        WidenRow(z, range.mask.data() + (row / 2) * width + x, range.lo.data() + row * width + x,
                 range.hi.data() + row * width + x, n);
        z += n;
        at += n;
    }
}

void ktCornerPointExtents::Add(const float* z, long long first, long long count) {
    Range* range = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_broken) return;
        if (first < 0 || count < 0 || count > m_total - first) {
            m_broken = true;
            return;
        }
        for (const std::unique_ptr<Range>& r : m_ranges)
            if (!r->busy && r->next == first) range = r.get();
        if (!range) {
            // A range's extremes are 10 floats per column of cells; past a
            // few ranges (more than the threads of a read) or an eighth of
            // the depths' own size, the grid takes its extents in a pass
            // of its own instead.
            const long long rangeBytes = 40 * m_nx * m_ny;
            if (m_ranges.size() >= 16 || rangeBytes * (long long)(m_ranges.size() + 1) > std::max(64LL << 20, m_total / 2)) {
                m_broken = true;
                return;
            }
            auto made = std::make_unique<Range>();
            made->begin = made->next = first;
            made->lo.assign(static_cast<size_t>(4 * m_nx * m_ny), std::numeric_limits<float>::infinity());
            made->hi.assign(made->lo.size(), -std::numeric_limits<float>::infinity());
            made->mask.resize(static_cast<size_t>(2 * m_nx * m_ny));
            range = made.get();
            m_ranges.push_back(std::move(made));
        }
        range->busy = true;
    }
    AddTo(*range, z, first, count);
    std::lock_guard<std::mutex> lock(m_lock);
    range->next = first + count;
    range->busy = false;
}

bool ktCornerPointExtents::IsCompleteFor(const int dims[3]) const {
    if (dims[0] != m_nx || dims[1] != m_ny || dims[2] != m_nz) return false;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_broken) return false;
    std::vector<std::pair<long long, long long>> spans;
    for (const std::unique_ptr<Range>& r : m_ranges)
        if (r->next > r->begin) spans.emplace_back(r->begin, r->next);
    std::sort(spans.begin(), spans.end());
    long long covered = 0;
    for (const auto& span : spans) {
        if (span.first != covered) return false;  // a gap, or a depth added twice
        covered = span.second;
    }
    return covered == m_total;
}

// x and y are linear in the depth along a pillar, so the depth range that
// the active cells use on each pillar gives that pillar's extremes.
void ktCornerPointExtents::Finish(const float* pillars, float out[2][3]) const {
    const float inf = std::numeric_limits<float>::infinity();
    const long long width = 2 * m_nx;
    std::vector<float> lowest(static_cast<size_t>((m_nx + 1) * (m_ny + 1)), inf);
    std::vector<float> deepest(lowest.size(), -inf);
    std::lock_guard<std::mutex> lock(m_lock);
    // The ranges' places first, in vector code, then one fold onto the pillars.
    std::vector<float> placeLo, placeHi;
    for (const std::unique_ptr<Range>& range : m_ranges) {
        if (placeLo.empty()) {
            placeLo = range->lo;
            placeHi = range->hi;
        } else {
            WidenPlaces(range->lo.data(), range->hi.data(), placeLo.data(), placeHi.data(), placeLo.size());
        }
    }
    for (long long r = 0; !placeLo.empty() && r < 2 * m_ny; ++r)
        for (long long x = 0; x < width; ++x) {
            const size_t pillar = static_cast<size_t>((x + 1) / 2 + (m_nx + 1) * ((r + 1) / 2));
            const size_t place = static_cast<size_t>(r * width + x);
            lowest[pillar] = std::min(lowest[pillar], placeLo[place]);
            deepest[pillar] = std::max(deepest[pillar], placeHi[place]);
        }
    float lo[3] = {inf, inf, inf}, hi[3] = {-inf, -inf, -inf};
    for (size_t q = 0; q < lowest.size(); ++q) {
        if (!(lowest[q] <= deepest[q])) continue;
        const float* p = pillars + 6 * q;
        const double span = double(p[5]) - p[2];
        for (float z : {lowest[q], deepest[q]}) {
            const double t = span != 0 ? (double(z) - p[2]) / span : 0.0;
            const float xy[2] = {static_cast<float>(p[0] + t * (double(p[3]) - p[0])),
                                 static_cast<float>(p[1] + t * (double(p[4]) - p[1]))};
            for (int a = 0; a < 2; ++a)
                if (std::isfinite(xy[a])) {
                    lo[a] = std::min(lo[a], xy[a]);
                    hi[a] = std::max(hi[a], xy[a]);
                }
            lo[2] = std::min(lo[2], z);
            hi[2] = std::max(hi[2], z);
        }
    }
    for (int a = 0; a < 3; ++a) {
        if (lo[a] > hi[a]) continue;
        out[0][a] = lo[a];
        out[1][a] = hi[a];
    }
}
