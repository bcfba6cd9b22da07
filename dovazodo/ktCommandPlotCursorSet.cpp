/*
 * Moves or hides the time cursor of a plot. For a plot that follows no display the date goes
 * straight to the plot; otherwise it goes to the followed display's time animation, whose viewer
 * is then refreshed, and the plot's own cursor is not set here. ExecuteCmd finds the plot and
 * hands it to the rules together with the logger.
 */
#include "ktCommandPlotCursorSet.h"

#include "ktPlotCommands.h"

KT_IMPLEMENT_COMMAND(ktCommandPlotCursorSet)

namespace {

const ktPairDecl kIDs[] = {kPlotIDSpec};

// The logger travels with the plot because the date rule can fail while it runs, on a bad date or
// a lost display, and has to report that itself.
struct Cursor {
    IPlot* plot;
    AUptr<CLoger> loger;
};

// The followed display's time animation; null after logging when the
// plot follows a display that is not there.
ITimeAnimate* FollowedAnimation(const Cursor& c) {
    const CString viewerName = c.plot->GetFollowedViewer(), display = c.plot->GetFollowedDisplay();
    IViewer* viewer = AVS3D::FindViewer(viewerName);
    if (!viewer) {
        LogObjectNotFound(c.loger, viewerName);
        return nullptr;
    }
    IVisObject* object = viewer->GetTopObj()->GetVisObjectTree()->FindVisObject(display, true);
    // An object that is missing and one without a time animation end alike: null, with the
    // display's name logged.
    auto* animate = object ? dynamic_cast<ITimeAnimate*>(object->GetInterface("ITimeAnimate")) : nullptr;
    if (!animate) LogObjectNotFound(c.loger, display);
    return animate;
}

using P = ktPairs<Cursor>;
const P::Rule kPairs[] = {
    P::Custom("Date", ktArrayOf(ktPairType::Integer, 3, true),
              [](Cursor& c, const ktPropPair& pair) {
                  ktTime date;
                  if (!DecodeDate(pair, date, c.loger)) return false;
                  // An empty display name means that the plot follows nothing.
                  if (c.plot->GetFollowedDisplay().IsEmpty()) {
                      c.plot->SetCursor(date);
                      return true;
                  }
                  ITimeAnimate* animate = FollowedAnimation(c);
                  if (!animate) return false;
                  animate->SetActiveTime(date);
                  // The lookup cannot give null here, since FollowedAnimation has just found the
                  // same viewer by the same name. The refresh comes after the new time is set, so
                  // that it draws the new step.
                  AVS3D::FindViewer(c.plot->GetFollowedViewer())->Refresh();
                  return true;
              },
              "year, month, day: the cursor's date; a followed display takes the step of that date or the "
              "latest before"),
    P::Action("Hide", [](Cursor& c) { c.plot->HideCursor(); }, "the cursor of a plot that follows no display hidden"),
};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandPlotCursorSet, Specs(kIDs), Specs(kPairs))

bool ktCommandPlotCursorSet::ExecuteCmd() {
    AUptr<CLoger> loger = AfxGetLoger();
    CString plotID;
    if (!ReadIDs(this, loger, kIDs, {{"PlotID", plotID}})) return false;
    Cursor cursor{FindPlotOrLog(plotID, loger), loger};
    if (!cursor.plot) return false;
    return ApplyPairs(m_Param.propList, cursor, kPairs);
}
