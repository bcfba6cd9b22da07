#include "ktCommandAddPlotCurve.h"

#include "ktCommandFamilies.h"
#include "ktPlotCommands.h"
#include "razu.h"

KT_IMPLEMENT_COMMAND(ktCommandAddPlotCurve)

namespace {

const ktPairDecl kIDs[] = {kPlotIDSpec, kCurveIDSpec, kModelIDSpec,
                           {"Vector", ktScalar(ktPairType::Text),
                            "the summary vector as the case names it (FOPR, WOPR:PROD, RPR:1)"}};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandAddPlotCurve, Specs(kIDs), Specs(SeriesStyle()))

bool ktCommandAddPlotCurve::ExecuteCmd() {
    AUptr<CLoger> loger = AfxGetLoger();
    CString plotID, curveID, modelID, vector;
    if (!ReadIDs(this, loger, kIDs,
                 {{"PlotID", plotID}, {"CurveID", curveID}, {"ModelID", modelID}, {"Vector", vector}})) return false;
    IPlot* plot = FindPlotOrLog(plotID, loger);
    if (!plot) return false;
    AUptr<ktModel> model = FindStoreModel(this, modelID, loger);
    if (!model) return false;
    AUptr<ktSummary> summary = model->GetSummary();
    if (!summary || summary->FindVector(vector) < 0) {
        LogError(loger, FormatString(AfxTr("模型 %s 没有汇总向量 %s"), modelID.GetString(), vector.GetString()));
        return false;
    }
    // The values are read now: a vector that cannot be read fails here,
    // and what the store holds follows from the commands alone, not from
    // whether the plot was drawn (a replay holds the same).
    if (!ReadSeriesValues(modelID, *summary, vector, loger)) return false;
    IPlotSeries* curve = plot->AddCurve(curveID, model, vector);
    if (!curve) {
        LogError(loger, FormatString(AfxTr("添加曲线 %s 失败：曲线图 %s 已有同名曲线"), curveID.GetString(), plotID.GetString()));
        return false;
    }
    ApplyPairs(m_Param.propList, *curve, SeriesStyle());
    LogInfo(loger, FormatString(AfxTr("添加曲线 %s 成功"), curveID.GetString()));
    return true;
}
