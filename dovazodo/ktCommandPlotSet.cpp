/*
 * Changes the title, legend, time range and followed display of a plot. ExecuteCmd reads the
 * plot's ID, finds the plot and runs the pairs against it; the same rule table describes the
 * command. Pairs act one after another on the live plot, so settings made before a failing pair
 * stay in place.
 */
#include "ktCommandPlotSet.h"

#include "ktPlotCommands.h"

KT_IMPLEMENT_COMMAND(ktCommandPlotSet)

namespace {

const ktPairDecl kIDs[] = {kPlotIDSpec};

// The date rules need the logger for DecodeDate, so it is passed along with the plot.
struct Target {
    IPlot* plot;
    AUptr<CLoger> loger;
};

using P = ktPairs<Target>;
// The order in the command's list matters, not the order here: TimeFrom followed by TimeRangeAuto
// ends with the range cleared, while the reverse leaves the start date set.
const P::Rule kPairs[] = {
    ktReadsBack(ktStateAt("plot", "/title"),
                P::Text("Title", [](Target& t, const CString& title) { t.plot->SetTitle(title); },
                        "the title above the plot")),
    ktReadsBack(ktStateAt("plot", "/legend"),
                P::Boolean("ShowLegend", [](Target& t, bool show) { t.plot->ShowLegend(show); },
                           "the legend shown (true) or hidden")),
    ktReadsBack(ktStateAt("plot", "/timeFrom", ktReadBack::Date, "TimeRangeAuto"),
                P::Custom("TimeFrom", ktArrayOf(ktPairType::Integer, 3, true),
                          [](Target& t, const ktPropPair& pair) {
                              ktTime date;
                              // Returning before the setter keeps the old start of the axis when
                              // the date cannot be decoded, and the false result fails the pair.
                              if (!DecodeDate(pair, date, t.loger)) return false;
                              t.plot->SetTimeFrom(date);
                              return true;
                          },
                          "year, month, day: where the time axis starts; fewer stop the command")),
    ktReadsBack(ktStateAt("plot", "/timeTo", ktReadBack::Date, "TimeRangeAuto"),
                P::Custom("TimeTo", ktArrayOf(ktPairType::Integer, 3, true),
                          [](Target& t, const ktPropPair& pair) {
                              ktTime date;
                              // As for TimeFrom, a failed decode leaves the old end untouched.
                              if (!DecodeDate(pair, date, t.loger)) return false;
                              t.plot->SetTimeTo(date);
                              return true;
                          },
                          "year, month, day: where the time axis ends; fewer stop the command")),
    P::Action("TimeRangeAuto", [](Target& t) { t.plot->ClearTimeRange(); }, "the time axis spans the data again"),
    ktReadsBack(ktStateAt("plot", "/cursor", ktReadBack::Cursor),
                P::Custom("FollowDisplay", ktArrayOf(ktPairType::Text, 2),
                          [](Target& t, const ktPropPair& pair) {
                              CStringArray names;
                              pair.GetValue(names);
                              // Two names, as in {V1,M1}, start following display M1 in viewer V1;
                              // an empty list passes two empty names, which ends it. With a
                              // different count, such as one name, the plot keeps what it follows
                              // and the pair still succeeds.
                              if (names.GetSize() == 2)
                                  t.plot->FollowDisplay(names[0], names[1]);
                              else if (names.GetSize() == 0)
                                  t.plot->FollowDisplay("", "");
                              return true;
                          },
                          "{viewer,model display}: the time cursor follows that display's active step; {} stops "
                          "following")),
};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandPlotSet, Specs(kIDs), Specs(kPairs))

bool ktCommandPlotSet::ExecuteCmd() {
    AUptr<CLoger> loger = AfxGetLoger();
    CString plotID;
    if (!ReadIDs(this, loger, kIDs, {{"PlotID", plotID}})) return false;
    Target target{FindPlotOrLog(plotID, loger), loger};
    // Checked before the rules run, because they use the plot pointer without testing it.
    if (!target.plot) return false;
    return ApplyPairs(m_Param.propList, target, kPairs);
}
