/*
 * Changes the scale, range and texts of one value axis of a plot. The two IDs are read first and
 * resolved to a plot and a side number; only then are the pairs applied, each rule passing that
 * side to the plot's setter. A missing ID, an unknown plot or an unknown axis ends the command
 * before any setting is touched.
 */
#include "ktCommandPlotAxisSet.h"

#include "ktPlotCommands.h"

KT_IMPLEMENT_COMMAND(ktCommandPlotAxisSet)

namespace {

const ktPairDecl kIDs[] = {kPlotIDSpec,
                           {"AxisID", ktScalar(ktPairType::Text), "\"Left\" or \"Right\": the value axis"}};

// What the rules work on: an axis has no object of its own here, so the plot and the side number
// travel together. The plot is only borrowed, for the length of one ExecuteCmd.
struct Axis {
    IPlot* plot;
    int side;
};

using P = ktPairs<Axis>;
const P::Rule kPairs[] = {
    ktReadsBack(ktStateAt("plotAxis", "/log"),
                P::Boolean("Logarithmic", [](Axis& a, bool log) { a.plot->SetAxisLog(a.side, log); },
                           "a logarithmic scale (true) or a linear one")),
    ktReadsBack(ktStateAt("plotAxis", "/min", ktReadBack::Value, "AutoRange"),
                P::Float("Minimum", [](Axis& a, float v) { a.plot->SetAxisMin(a.side, v); }, "the axis's lower end")),
    ktReadsBack(ktStateAt("plotAxis", "/max", ktReadBack::Value, "AutoRange"),
                P::Float("Maximum", [](Axis& a, float v) { a.plot->SetAxisMax(a.side, v); }, "the axis's upper end")),
    P::Action("AutoRange", [](Axis& a) { a.plot->SetAxisAuto(a.side); }, "both ends follow the data again"),
    ktReadsBack(ktStateAt("plotAxis", "/title"),
                P::Text("Title", [](Axis& a, const CString& title) { a.plot->SetAxisTitle(a.side, title); },
                        "the axis's title; empty: the names of its curves")),
    ktReadsBack(ktStateAt("plotAxis", "/unit"),
                P::Text("Unit", [](Axis& a, const CString& unit) { a.plot->SetAxisUnit(a.side, unit); },
                        "the unit written on the axis; empty: its curves' unit")),
};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandPlotAxisSet, Specs(kIDs), Specs(kPairs))

bool ktCommandPlotAxisSet::ExecuteCmd() {
    AUptr<CLoger> loger = AfxGetLoger();
    CString plotID, axisID;
    if (!ReadIDs(this, loger, kIDs, {{"PlotID", plotID}, {"AxisID", axisID}})) return false;
    IPlot* plot = FindPlotOrLog(plotID, loger);
    if (!plot) return false;
    // Must come before the side is chosen: the conditional below turns everything but "Left" into
    // 1, so "Top" would otherwise change the right axis. For plot "P1" the log then names
    // "P1/Top".
    if (axisID != "Left" && axisID != "Right") {
        LogObjectNotFound(loger, plotID + "/" + axisID);
        return false;
    }
    Axis axis{plot, axisID == "Left" ? 0 : 1};
    return ApplyPairs(m_Param.propList, axis, kPairs);
}
