/*
 * Applies style pairs to one series of a plot, found by plot ID and then curve ID; the rules come
 * from the shared SeriesStyle table, for the description and the execution alike.
 */
#include "ktCommandPlotCurveSet.h"

#include "ktPlotCommands.h"

KT_IMPLEMENT_COMMAND(ktCommandPlotCurveSet)

namespace {

const ktPairDecl kIDs[] = {kPlotIDSpec, kCurveIDSpec};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandPlotCurveSet, Specs(kIDs), Specs(SeriesStyle()))

bool ktCommandPlotCurveSet::ExecuteCmd() {
    AUptr<CLoger> loger = AfxGetLoger();
    CString plotID, curveID;
    if (!ReadIDs(this, loger, kIDs, {{"PlotID", plotID}, {"CurveID", curveID}})) return false;
    IPlot* plot = FindPlotOrLog(plotID, loger);
    // Without a plot the series lookup is skipped, so one null check covers both failures.
    IPlotSeries* series = plot ? FindSeriesOrLog(plot, curveID, loger) : nullptr;
    if (!series) return false;
    return ApplyPairs(m_Param.propList, *series, SeriesStyle());
}
