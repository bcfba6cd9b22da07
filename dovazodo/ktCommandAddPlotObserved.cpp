/*
 * Loads a whole table of observed values into memory and adds it to a plot as one series.
 * ReadObservedTable splits each line into fields and hands them to ParseDate and ParseNumber; it
 * is declared in the header, so it can be used outside the command. The command adds the series
 * only after the table has been read in full, so a bad line leaves the plot untouched.
 */
#include "ktCommandAddPlotObserved.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "ktPlotCommands.h"

KT_IMPLEMENT_COMMAND(ktCommandAddPlotObserved)

namespace {

const ktPairDecl kIDs[] = {kPlotIDSpec, kCurveIDSpec,
                           ktAs(ktPairRole::FilePath, {"PathName", ktScalar(ktPairType::Text),
                                                       "the text table of observed values: date, value and error per line"})};

// A date as YYYY-MM-DD, YYYY/MM/DD or YYYYMMDD.
bool ParseDate(const std::string& text, ktTime& date) {
    int y = 0, m = 0, d = 0;
    char a = 0, b = 0, rest = 0;
    // The sixth conversion is there to catch trailing text: "2020-01-05" converts five items,
    // "2020-01-05x" six and is refused.
    if (std::sscanf(text.c_str(), "%d%c%d%c%d%c", &y, &a, &m, &b, &d, &rest) == 5 && a == b &&
        (a == '-' || a == '/')) {
    } else if (text.size() == 8 && std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(c); })) {
        // 20200105 gives the year 2020 by / 10000, the month 202001 % 100 = 1 and the day 5.
        const int v = std::atoi(text.c_str());
        y = v / 10000, m = v / 100 % 100, d = v % 100;
    } else {
        return false;
    }
    if (m < 1 || m > 12 || d < 1 || d > 31) return false;
    date = ktTime(y, m, d);
    return true;
}

bool ParseNumber(const std::string& text, double& value) {
    // The whole text has to be a finite number, so "12abc", "nan" and "inf" are refused.
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == 0 && std::isfinite(value);
}

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandAddPlotObserved, Specs(kIDs), Specs(SeriesStyle()))

bool ReadObservedTable(const CString& path, std::vector<PlotObservation>& points, CString& error) {
    std::ifstream in(path.str());
    if (!in) {
        error = FormatString(AfxTr("不能打开观测数据文件 %s"), path.GetString());
        return false;
    }
    std::string line;
    int number = 0;
    bool first = true;
    while (std::getline(in, line)) {
        ++number;
        for (char& c : line)
            if (c == ',' || c == ';' || c == '\t' || c == '\r') c = ' ';
        std::vector<std::string> fields;
        // Runs of blanks count as one separator; i moves to the blank after each field, or to the
        // end of the line after the last.
        for (size_t i = 0; i < line.size();) {
            const size_t from = line.find_first_not_of(' ', i);
            if (from == std::string::npos) break;
            const size_t to = line.find(' ', from);
            fields.push_back(line.substr(from, to == std::string::npos ? std::string::npos : to - from));
            i = to == std::string::npos ? line.size() : to;
        }
        if (fields.empty() || fields[0][0] == '#') continue;
        PlotObservation point;
        const bool isDate = ParseDate(fields[0], point.date);
        // A first line that does not start with a date is the table's header.
        if (first && !isDate) {
            first = false;
            continue;
        }
        // Only the first line that is neither blank nor a comment can be a header; from here on a
        // line without a date is an error.
        first = false;
        if (!isDate || fields.size() < 2 || fields.size() > 3 || !ParseNumber(fields[1], point.value) ||
            (fields.size() == 3 && !ParseNumber(fields[2], point.error))) {
            error = FormatString(AfxTr("观测数据文件 %s 第 %d 行应为 日期 值 [误差]: %s"), path.GetString(), number,
                                 line.c_str());
            // Points read before the bad line stay in the vector, so it is complete only when true
            // is returned.
            return false;
        }
        points.push_back(point);
    }
    return true;
}

bool ktCommandAddPlotObserved::ExecuteCmd() {
    AUptr<CLoger> loger = AfxGetLoger();
    CString plotID, curveID, path;
    if (!ReadIDs(this, loger, kIDs, {{"PlotID", plotID}, {"CurveID", curveID}, {"PathName", path}})) return false;
    IPlot* plot = FindPlotOrLog(plotID, loger);
    if (!plot) return false;
    std::vector<PlotObservation> points;
    CString error;
    if (!ReadObservedTable(path, points, error)) {
        LogError(loger, error);
        return false;
    }
    IPlotSeries* series = plot->AddObserved(curveID, std::move(points), path);
    if (!series) {
        LogError(loger, FormatString(AfxTr("添加曲线 %s 失败：曲线图 %s 已有同名曲线"), curveID.GetString(), plotID.GetString()));
        return false;
    }
    ApplyPairs(m_Param.propList, *series, SeriesStyle());
    LogInfo(loger, FormatString(AfxTr("添加观测数据 %s 成功"), curveID.GetString()));
    return true;
}
