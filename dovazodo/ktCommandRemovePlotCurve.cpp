/*
 * Removes one series from a plot, after both the plot and the series in it have been found.
 */
#include "ktCommandRemovePlotCurve.h"

#include "ktPlotCommands.h"

KT_IMPLEMENT_COMMAND(ktCommandRemovePlotCurve)

namespace {

const ktPairDecl kIDs[] = {kPlotIDSpec, kCurveIDSpec};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandRemovePlotCurve, Specs(kIDs), {})

bool ktCommandRemovePlotCurve::ExecuteCmd() {
    AUptr<CLoger> loger = AfxGetLoger();
    CString plotID, curveID;
    if (!ReadIDs(this, loger, kIDs, {{"PlotID", plotID}, {"CurveID", curveID}})) return false;
    IPlot* plot = FindPlotOrLog(plotID, loger);
    // The plot must be tested first: the series is searched for in it, and the short circuit skips
    // that search on null.
    if (!plot || !FindSeriesOrLog(plot, curveID, loger)) return false;
    plot->RemoveSeries(curveID);
    LogInfo(loger, FormatString(AfxTr("删除曲线 %s 成功"), curveID.GetString()));
    return true;
}
