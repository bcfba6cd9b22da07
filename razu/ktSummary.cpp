/*
 * Loads the summary vectors of a case on demand, keeps them, and computes statistics over several
 * cases. GetValues and LoadAll both go through LoadInto, which asks the source for the wanted
 * vectors and fills their slots in m_Loaded under m_Mutex. ComputeSummaryStatistics gathers one
 * key from the cases that have it, merges their step times and interpolates each case at each of
 * those times before it averages and ranks the values.
 */
#include "ktSummary.h"
#include "Messages.h"

#include <algorithm>
#include <cmath>
#include <limits>

ktSummary::ktSummary(const CString& caseName, const ktTime& startDate, double startHours,
                     std::vector<ktSummaryVector> vectors, std::vector<double> days,
                     std::shared_ptr<ktSummarySource> source)
    : m_strCaseName(caseName),
      m_StartDate(startDate),
      m_dStartDayNumber(static_cast<double>(ktTime::DayNumber(startDate)) + startHours / 24.0),
      m_Vectors(std::move(vectors)),
      m_Days(std::move(days)),
      m_pSource(std::move(source)),
      m_Loaded(m_Vectors.size()) {
    for (size_t v = 0; v < m_Vectors.size(); ++v) m_Index.emplace(m_Vectors[v].key, static_cast<int>(v));
}

int ktSummary::FindVector(const CString& key) const {
    auto found = m_Index.find(key);
    return found == m_Index.end() ? -1 : found->second;
}

bool ktSummaryKeyMatches(const char* pattern, const char* text) {
    // Greedy match with one backtrack point: the last '*' seen.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*text) {
        if (*pattern == '*') {
            star = pattern++;
            resume = text;
        } else if (*pattern == '?' || *pattern == *text) {
            ++pattern, ++text;
        } else if (star) {
            // Lets the last star take one more character and tries again from behind it. With W*PR
            // on WOPPR the star takes O, fails at the second P against R, then takes OP and
            // matches.
            pattern = star + 1;
            text = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

std::vector<int> ktSummary::MatchVectors(const CString& pattern) const {
    std::vector<int> out;
    for (size_t v = 0; v < m_Vectors.size(); ++v)
        if (ktSummaryKeyMatches(pattern.GetString(), m_Vectors[v].key.GetString())) out.push_back(static_cast<int>(v));
    return out;
}

ktTime ktSummary::GetDate(int step) const {
    // Civil date of a day number (the inverse of ktTime::DayNumber).
    const double time = GetTime(step);
    if (!std::isfinite(time) || std::fabs(time) > 1e12) return ktTime(0, 0, 0);
    // 719468 moves the count's start from 1 January 1970 to 1 March of year 0, so a leap day ends
    // the counted year. Day number 0 gives era 4, yoe 369, doy 306 and mp 10, hence 1 January of
    // 369 + 1600 + 1 = 1970.
    long long z = static_cast<long long>(std::floor(time)) + 719468;
    // Integer division truncates towards zero, so a negative z is shifted first to round down: -1
    // belongs to era -1, not 0.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return ktTime(static_cast<int>(yoe + era * 400 + (month <= 2)), month, day);
}

// The caller holds m_Mutex, since this writes m_Loaded. No slot is touched until the source has
// delivered as many vectors as were asked for, so a failure leaves earlier ones intact.
bool ktSummary::LoadInto(const std::vector<int>& vectors, CString& error) const {
    if (vectors.empty()) return true;
    if (!m_pSource) {
        error.Format(AfxTr("算例 %s 的汇总数据没有数据来源"), m_strCaseName.GetString());
        return false;
    }
    std::vector<std::vector<float>> values;
    if (!m_pSource->Load(vectors, values, error)) return false;
    if (values.size() != vectors.size()) {
        error.Format(AfxTr("算例 %s 的汇总数据读取的向量个数不对"), m_strCaseName.GetString());
        return false;
    }
    for (size_t i = 0; i < vectors.size(); ++i) {
        // Brings the vector to one value per step: missing values at the end become NaN, surplus
        // ones are cut off.
        values[i].resize(m_Days.size(), std::numeric_limits<float>::quiet_NaN());
        m_Loaded[static_cast<size_t>(vectors[i])] = std::make_shared<const std::vector<float>>(std::move(values[i]));
    }
    return true;
}

std::shared_ptr<const std::vector<float>> ktSummary::GetValues(int vector, CString& error) const {
    if (vector < 0 || vector >= GetVectorCount()) {
        error.Format(AfxTr("算例 %s 没有第 %d 个汇总向量"), m_strCaseName.GetString(), vector);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Loading under the lock makes a second thread wait and then find the vector there. After a
    // failure the slot stays empty, so the next call tries again.
    if (!m_Loaded[static_cast<size_t>(vector)] && !LoadInto({vector}, error)) return nullptr;
    return m_Loaded[static_cast<size_t>(vector)];
}

bool ktSummary::LoadAll(CString& error) const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<int> missing;
    for (size_t v = 0; v < m_Loaded.size(); ++v)
        if (!m_Loaded[v]) missing.push_back(static_cast<int>(v));
    return LoadInto(missing, error);
}

int ktSummary::GetLoadedCount() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return static_cast<int>(std::count_if(m_Loaded.begin(), m_Loaded.end(), [](const auto& v) { return v != nullptr; }));
}

size_t ktSummary::GetLoadedBytes() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    size_t bytes = 0;
    for (const auto& v : m_Loaded)
        if (v) bytes += v->size() * sizeof(float);
    return bytes;
}

// ---------------------------------------------------------------- statistics

namespace {

// The value at `time` by linear interpolation between the case's steps;
// NaN outside its first and last step.
double ValueAt(const ktSummary& c, const std::vector<float>& values, double time) {
    const int steps = c.GetStepCount();
    if (steps == 0 || time < c.GetTime(0) || time > c.GetTime(steps - 1)) return std::nan("");
    int lo = 0, hi = steps - 1;
    // Halves the range while keeping the time of lo at or before `time`, which needs ascending
    // steps. For steps at 0, 10, 20 and 40 and time 25 it ends at 20 and 40, so f is 0.25.
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        (c.GetTime(mid) <= time ? lo : hi) = mid;
    }
    const double t0 = c.GetTime(lo), t1 = c.GetTime(hi);
    // Also takes a case of one step or two equal times, where the division below would be by zero.
    if (time <= t0 || t1 <= t0) return values[static_cast<size_t>(lo)];
    if (time >= t1) return values[static_cast<size_t>(hi)];
    const double f = (time - t0) / (t1 - t0);
    return values[static_cast<size_t>(lo)] * (1 - f) + values[static_cast<size_t>(hi)] * f;
}

// numpy.percentile's default: linear between the sorted values.
double Percentile(const std::vector<double>& sorted, double q) {
    // `sorted` must not be empty, as size() - 1 would wrap round.
    const double at = q * static_cast<double>(sorted.size() - 1);
    const size_t lo = static_cast<size_t>(std::floor(at));
    const size_t hi = std::min(lo + 1, sorted.size() - 1);
    return sorted[lo] + (sorted[hi] - sorted[lo]) * (at - static_cast<double>(lo));
}

}  // namespace

bool ComputeSummaryStatistics(const std::vector<AUptr<ktSummary>>& cases, const CString& key,
                              ktSummaryStatistics& out, CString& error) {
    out = ktSummaryStatistics();
    std::vector<const ktSummary*> having;
    std::vector<std::shared_ptr<const std::vector<float>>> values;
    for (const auto& c : cases) {
        if (!c) continue;
        const int v = c->FindVector(key);
        if (v < 0) continue;
        auto data = c->GetValues(v, error);
        // A case without the key is passed over, but one whose values cannot be read ends the
        // whole computation.
        if (!data) return false;
        having.push_back(c.get());
        values.push_back(std::move(data));
    }
    if (having.empty()) {
        error.Format(AfxTr("没有算例有汇总向量 %s"), key.GetString());
        return false;
    }
    for (const ktSummary* c : having)
        for (int s = 0; s < c->GetStepCount(); ++s) out.times.push_back(c->GetTime(s));
    std::sort(out.times.begin(), out.times.end());
    out.times.erase(std::unique(out.times.begin(), out.times.end()), out.times.end());
    std::vector<double> at;
    at.reserve(having.size());
    for (double time : out.times) {
        at.clear();
        for (size_t c = 0; c < having.size(); ++c) {
            const double v = ValueAt(*having[c], *values[c], time);
            // A case that does not reach this time, or holds NaN there, drops out, so the number
            // of cases can differ between times; out.count records it.
            if (!std::isnan(v)) at.push_back(v);
        }
        out.count.push_back(static_cast<int>(at.size()));
        if (at.empty()) {
            const double nan = std::nan("");
            out.mean.push_back(nan), out.p10.push_back(nan), out.p50.push_back(nan), out.p90.push_back(nan);
            continue;
        }
        std::sort(at.begin(), at.end());
        double sum = 0;
        for (double v : at) sum += v;
        out.mean.push_back(sum / static_cast<double>(at.size()));
        // p10 is the high value, which about a tenth of the cases exceed, and p90 the low one: the
        // values 1 to 5 give p10 = 4.6 and p90 = 1.4.
        out.p10.push_back(Percentile(at, 0.9));
        out.p50.push_back(Percentile(at, 0.5));
        out.p90.push_back(Percentile(at, 0.1));
    }
    return true;
}
