/*
 * Holds steps shared by plot commands: lookups that log a missing plot or series, the style rules
 * of a series, a date decoder and a check that a summary vector can be read. The series lookup
 * works on a plot already found, and the style table has the form ApplyPairs walks over a series.
 * Failures are logged through the loger passed in and returned as null or false, but a date
 * element that is no integer throws from the pair's decoder instead.
 */
#include "ktPlotCommands.h"

#include "razu.h"

IPlot* FindPlotOrLog(const CString& plotID, AUptr<CLoger> loger) {
    IPlot* plot = AVS3D::FindPlot(plotID);
    if (!plot) LogObjectNotFound(loger, plotID);
    return plot;
}

// The plot must not be null: it is used without a check, so test the result of FindPlotOrLog
// first.
IPlotSeries* FindSeriesOrLog(IPlot* plot, const CString& seriesID, AUptr<CLoger> loger) {
    IPlotSeries* series = plot->FindSeries(seriesID);
    if (!series) LogObjectNotFound(loger, plot->GetName() + "/" + seriesID);
    return series;
}

const ktSeriesStyleTable& SeriesStyle() {
    // Built once, on the first call. The row count is part of the array type: a row added here
    // needs a larger count there, and a row removed without lowering it leaves an empty rule with
    // a null name.
    static const ktSeriesStyleTable table = {
    ktReadsBack(ktStateAt("series", "/color"),
                ktSeriesPairs::Integer("Color", &IPlotSeries::SetColor,
                                       "0xRRGGBB as an integer; -1 the plot's next colour")),
    ktReadsBack(ktStateAt("series", "/lineWidth"),
                ktSeriesPairs::Float("LineWidth", &IPlotSeries::SetLineWidth, "pixels (above 0, at most 20)")),
    ktReadsBack(ktStateAt("series", "/lineStyle"),
                ktSeriesPairs::Integer("LineStyle", &IPlotSeries::SetLineStyle, "0 solid, 1 dashed, 2 dotted")),
    ktReadsBack(ktStateAt("series", "/axis"),
                ktSeriesPairs::Integer("Axis", &IPlotSeries::SetAxis, "0 the left value axis, 1 the right one")),
    ktReadsBack(ktStateAt("series", "/label"),
                ktSeriesPairs::Text("Label", &IPlotSeries::SetLabel, "the legend's text; empty: case and vector")),
    ktReadsBack(ktStateAt("series", "/visible"),
                ktSeriesPairs::Boolean("Visible", &IPlotSeries::SetVisible, "drawn (true) or hidden")),
    ktReadsBack(ktStateAt("series", nullptr, ktReadBack::Position),
                ktSeriesPairs::Integer("Index", &IPlotSeries::SetIndex,
                                       "the series' place among the plot's series: 0 the first; below 0 or beyond "
                                       "the last, the last")),
    };
    return table;
}

bool DecodeDate(const ktPropPair& pair, ktTime& date, AUptr<CLoger> loger) {
    CArray<int> v;
    pair.GetValue(v);
    // "{2020,1}" is refused here and leaves the date unchanged; elements after the third are
    // ignored, so "{2020,1,5,9}" gives 2020/1/5.
    if (v.GetSize() < 3) {
        LogError(loger, FormatString(AfxTr("参数 %s 应为 {年,月,日}: %s"), pair.GetName().GetString(),
                                     pair.GetValue().GetString()));
        return false;
    }
    date = ktTime(v[0], v[1], v[2]);
    return true;
}

bool ReadSeriesValues(const CString& caseName, const ktSummary& summary, const CString& vector, AUptr<CLoger> loger) {
    CString error;
    // The values themselves are not handed back; the caller learns only whether the read
    // succeeded.
    if (summary.GetValues(summary.FindVector(vector), error)) return true;
    LogError(loger, FormatString(AfxTr("读取模型 %s 的汇总向量 %s 失败：%s"), caseName.GetString(), vector.GetString(),
                                 error.GetString()));
    return false;
}
