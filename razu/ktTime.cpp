#include "ktTime.h"

#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>

namespace {

ktTime LocalToday() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now == static_cast<std::time_t>(-1) || !localtime_r(&now, &local)) return ktTime(0, 0, 0);
    return ktTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

long long FloorDiv(long long a, long long b) {
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

ktTime::ktTime() : ktTime(LocalToday()) {}

ktTime ktTime::GetTickCount() { return LocalToday(); }

long long ktTime::DayNumber(const ktTime& date) {
    // Days from civil date (era-based, exact for every proleptic Gregorian date).
    long long month0 = static_cast<long long>(date.month) - 1;
    long long y = static_cast<long long>(date.year) + FloorDiv(month0, 12);
    long long m = month0 - FloorDiv(month0, 12) * 12 + 1;
    y -= m <= 2;
    long long era = FloorDiv(y, 400);
    long long yoe = y - era * 400;
    long long mp = (m + 9) % 12;
    long long doy = (153 * mp + 2) / 5;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + static_cast<long long>(date.day) - 1;
}

double ktTime::Distance(const ktTime& a, const ktTime& b) {
    double span = static_cast<double>(DayNumber(a) - DayNumber(b));
    // Half a second with the sign of the span, then whole seconds.
    const double halfSecond = 1.0 / 172800.0;
    double seconds = (span + (span < 0 ? -halfSecond : halfSecond)) * 86400.0;
    if (seconds >= static_cast<double>(std::numeric_limits<std::int32_t>::min()) &&
        seconds < static_cast<double>(std::numeric_limits<std::int32_t>::max()) + 1.0) {
        long long whole = static_cast<std::int32_t>(seconds);
        return static_cast<double>(whole < 0 ? -whole : whole);
    }
    // Beyond the 32-bit range: the exact distance rather than a wrapped value.
    return std::fabs(span) * 86400.0;
}
