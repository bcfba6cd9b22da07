/*
 * Creates the plot under the given name and only then applies the optional pairs to it, since they
 * are set on the plot itself. CreatePlot returning null is reported as a name already taken, and
 * no pair is applied then.
 */
#include "ktCommandAddPlot.h"

#include "ktPlotCommands.h"

KT_IMPLEMENT_COMMAND(ktCommandAddPlot)

namespace {

const ktPairDecl kIDs[] = {kPlotIDSpec};

using P = ktPairs<IPlot>;
const P::Rule kPairs[] = {
    P::Text("Title", &IPlot::SetTitle, "the title above the plot"),
};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandAddPlot, Specs(kIDs), Specs(kPairs))

bool ktCommandAddPlot::ExecuteCmd() {
    AUptr<CLoger> loger = AfxGetLoger();
    CString plotID;
    if (!ReadIDs(this, loger, kIDs, {{"PlotID", plotID}})) return false;
    IPlot* plot = AVS3D::CreatePlot(plotID);
    if (!plot) {
        LogError(loger, FormatString(AfxTr("添加曲线图 %s 失败：已有同名曲线图"), plotID.GetString()));
        return false;
    }
    ApplyPairs(m_Param.propList, *plot, kPairs);
    LogInfo(loger, FormatString(AfxTr("添加曲线图 %s 成功"), plotID.GetString()));
    return true;
}
