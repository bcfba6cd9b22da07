// What the plot commands share: their identification pairs, the lookup of a
// plot by name, the style pairs of a series and the decoding of a date.
#pragma once

#include "ktCommandViewer.h"
#include "EngineInterfaces.h"

constexpr ktPairDecl kPlotIDSpec{"PlotID", ktScalar(ktPairType::Text), "the plot"};
constexpr ktPairDecl kCurveIDSpec{"CurveID", ktScalar(ktPairType::Text),
                                  "the curve, observed set or curve set within the plot"};

// The plot of that name; null after logging "不能找到对象 %s".
IPlot* FindPlotOrLog(const CString& plotID, AUptr<CLoger> loger);
// The series of that name in the plot; null after logging
// "不能找到对象 %s" with "plot/series".
IPlotSeries* FindSeriesOrLog(IPlot* plot, const CString& seriesID, AUptr<CLoger> loger);

// The style of a series, shared by the add commands and ktCommandPlotCurveSet.
using ktSeriesPairs = ktPairs<IPlotSeries>;
// A function, so that the table is built before the first static
// description that reads it.
using ktSeriesStyleTable = ktSeriesPairs::Rule[7];
const ktSeriesStyleTable& SeriesStyle();

// A date pair {year,month,day}: false (after logging that the pair needs
// three integers) for a shorter array.
bool DecodeDate(const ktPropPair& pair, ktTime& date, AUptr<CLoger> loger);

// Reads the values of a vector a case's summary has; false after
// logging "读取模型 %s 的汇总向量 %s 失败：%s" when they cannot be read.
bool ReadSeriesValues(const CString& caseName, const ktSummary& summary, const CString& vector, AUptr<CLoger> loger);
