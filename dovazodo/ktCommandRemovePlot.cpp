/*
 * Reads the plot ID, finds the plot and destroys it, failing without a change when either of the
 * first two steps fails.
 */
#include "ktCommandRemovePlot.h"

#include "ktPlotCommands.h"

KT_IMPLEMENT_COMMAND(ktCommandRemovePlot)

namespace {

const ktPairDecl kIDs[] = {kPlotIDSpec};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandRemovePlot, Specs(kIDs), {})

bool ktCommandRemovePlot::ExecuteCmd() {
    AUptr<CLoger> loger = AfxGetLoger();
    CString plotID;
    if (!ReadIDs(this, loger, kIDs, {{"PlotID", plotID}})) return false;
    IPlot* plot = FindPlotOrLog(plotID, loger);
    if (!plot) return false;
    AVS3D::DestroyPlot(plot);
    // Names the plot by the ID read earlier, since the plot is gone.
    LogInfo(loger, FormatString(AfxTr("删除曲线图 %s 成功"), plotID.GetString()));
    return true;
}
