// Interfaces of the plots: a plot over time beside the 3-D viewers, with
// its curves (summary vectors of a case), observed points, curve sets of
// several cases with their statistics, two value axes, a time range, a
// legend and a time cursor that follows the active step of a model display.
#pragma once

#include <vector>

#include "AUptr.h"
#include "Interfaces.h"
#include "afxstr.h"
#include "afxtempl.h"
#include "ktTime.h"

class ktModel;
class ktSummary;

// One case of a curve set: its name (a model's ID, or an ensemble's and
// its realisation's) and its summary.
struct PlotCase {
    CString name;
    AUptr<ktSummary> summary;
};

// Style of a curve, an observed set or a curve set.
class IPlotSeries : public virtual IDVInterface {
public:
    virtual CString GetName() const = 0;
    // 0xRRGGBB; -1 takes the plot's next colour.
    virtual void SetColor(int color) = 0;
    virtual void SetLineWidth(float width) = 0;
    // 0 solid, 1 dashed, 2 dotted; other values are taken as 0.
    virtual void SetLineStyle(int style) = 0;
    // 0 the left value axis, 1 the right one; other values are taken as 0.
    virtual void SetAxis(int axis) = 0;
    // The legend's text; empty gives the case and vector names.
    virtual void SetLabel(const CString& label) = 0;
    virtual void SetVisible(bool visible) = 0;
    // The series' place among its plot's series (the legend's order and
    // the next colours follow it): 0 the first; below 0 or beyond the last,
    // the last.
    virtual void SetIndex(int index) = 0;
};

// One observed value: its date, value and error (0 for none).
struct PlotObservation {
    ktTime date;
    double value = 0;
    double error = 0;
};

// A curve set: the same vector of several cases, each coloured by a
// parameter of its case when one is given, with statistics curves.
class IPlotCurveSet : public virtual IPlotSeries {
public:
    // The values of the colouring parameter, one per case in the set's
    // order; an empty list colours every case alike.
    virtual void SetParameter(const CString& name, const std::vector<double>& values) = 0;
    // Statistics drawn over the cases: any of "Mean", "P10", "P50", "P90".
    virtual void SetStatistics(const CStringArray& names) = 0;
    // The case curves themselves shown or only the statistics.
    virtual void ShowCases(bool show) = 0;
    // What the command named: its "ModelID" values and parameter table, so
    // that the state tells how to make the set again.
    virtual void SetSource(const CStringArray& modelIDs, const CString& parameterFile) = 0;
};

class IPlot : public virtual IDVInterface {
public:
    virtual CString GetName() const = 0;
    virtual void SetTitle(const CString& title) = 0;
    virtual void ShowLegend(bool show) = 0;
    // The time axis from and to a date; an unset end follows the data.
    virtual void SetTimeFrom(const ktTime& date) = 0;
    virtual void SetTimeTo(const ktTime& date) = 0;
    virtual void ClearTimeRange() = 0;

    // Value axes: 0 left, 1 right; false for another side.
    virtual bool SetAxisLog(int axis, bool log) = 0;
    virtual bool SetAxisMin(int axis, double value) = 0;
    virtual bool SetAxisMax(int axis, double value) = 0;
    // Both ends follow the data again.
    virtual bool SetAxisAuto(int axis) = 0;
    virtual bool SetAxisTitle(int axis, const CString& title) = 0;
    // The unit written on the axis; empty takes that of its curves.
    virtual bool SetAxisUnit(int axis, const CString& unit) = 0;

    // A curve of the vector of that key in the model's summary; null when
    // the plot has a series of that name already.
    virtual IPlotSeries* AddCurve(const CString& name, AUptr<ktModel> model, const CString& vector) = 0;
    // Observed values read from the table at `pathName`, which the state
    // names.
    virtual IPlotSeries* AddObserved(const CString& name, std::vector<PlotObservation> points,
                                     const CString& pathName) = 0;
    virtual IPlotCurveSet* AddCurveSet(const CString& name, std::vector<PlotCase> cases, const CString& vector) = 0;
    // A series of any kind by name; null when none.
    virtual IPlotSeries* FindSeries(const CString& name) = 0;
    virtual bool RemoveSeries(const CString& name) = 0;

    // The cursor follows the active step of that model display; empty
    // names stop following, and the cursor stays at its own date.
    virtual void FollowDisplay(const CString& viewer, const CString& display) = 0;
    virtual CString GetFollowedViewer() const = 0;
    virtual CString GetFollowedDisplay() const = 0;
    // The cursor's own date, for a plot that follows no display.
    virtual void SetCursor(const ktTime& date) = 0;
    virtual void HideCursor() = 0;
};
