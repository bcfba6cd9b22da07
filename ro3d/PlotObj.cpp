// Plots and their series: curves of one case's vector, observed points and
// curve sets over several cases with their statistics, described for the
// painter and written into the state JSON.
#include "PlotObj.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "AVS3D.h"
#include "ModelInterfaces.h"
#include "TextOut.h"
#include "ktModel.h"

namespace {

// Colours of series that have none of their own, in turn.
const int kPalette[] = {0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd,
                        0x8c564b, 0xe377c2, 0x7f7f7f, 0xbcbd22, 0x17becf};

// JSON text has to be UTF-8, and nlohmann::json throws when it dumps anything else, so each
// CString that goes into the state or the picture passes through here.
std::string Utf8(const CString& text) { return AfxTextToUtf8(text.str()); }

// Only year, month and day go in, so observations, time range and cursor share one scale of days.
double DayOf(const ktTime& date) { return plot::DayOf(date.year, date.month, date.day); }

nlohmann::json DateJson(const ktTime& date) { return Utf8(date.ToString()); }

// A case's vector as days and values; false with the reason when the case
// has no summary, no such vector or its values cannot be read.
bool ReadVector(const CString& modelID, const AUptr<ktSummary>& summary, const CString& key, std::vector<double>& days,
                std::vector<double>& values, CString& unit, std::string& error) {
    // The three ways to fail are told apart in the message, and each names the case, since a curve
    // set reads many cases through this one function.
    if (!summary) {
        error = "case " + Utf8(modelID) + " has no summary vectors";
        return false;
    }
    const int index = summary->FindVector(key);
    if (index < 0) {
        error = "case " + Utf8(modelID) + " has no vector " + Utf8(key);
        return false;
    }
    // The unit is filled before the values are read, so it may be set even when false is returned;
    // callers use it only after true.
    unit = summary->GetVector(index).unit;
    CString reason;
    std::shared_ptr<const std::vector<float>> read = summary->GetValues(index, reason);
    if (!read) {
        error = "vector " + Utf8(key) + " of case " + Utf8(modelID) + ": " + Utf8(reason);
        return false;
    }
    // The shorter of the two lengths counts, so neither the times nor the values are read past
    // their end: 10 steps with 8 values give 8 points.
    const int steps = std::min(summary->GetStepCount(), static_cast<int>(read->size()));
    days.resize(steps), values.resize(steps);
    for (int s = 0; s < steps; ++s) days[s] = summary->GetTime(s), values[s] = (*read)[s];
    return true;
}

// Blue to red over the span of a parameter.
int ParameterColour(double value, double from, double to) {
    // A span of zero (one case, or all values equal) would divide by zero, so it takes the middle
    // colour. For 20 in 10 to 30, t is 0.5 and the channels become 124, 71 and 106, that is
    // 0x7c476a.
    const double t = to > from ? std::clamp((value - from) / (to - from), 0.0, 1.0) : 0.5;
    const int r = static_cast<int>(std::lround(0x21 + t * (0xd6 - 0x21)));
    const int g = static_cast<int>(std::lround(0x66 + t * (0x27 - 0x66)));
    const int b = static_cast<int>(std::lround(0xac + t * (0x28 - 0xac)));
    return r << 16 | g << 8 | b;
}

// Holds the model and the vector's key rather than the values: summary and vector are looked up
// again at each description, so the curve shows what the model has at that moment.
class CPlotCurve : public CPlotSeries {
public:
    CPlotCurve(const CString& name, AUptr<ktModel> model, const CString& vector)
        : CPlotSeries(name), m_model(std::move(model)), m_vector(vector) {}

    // Adds one curve, or nothing but the reason in `error` when the vector cannot be read. The
    // model is used unchecked because CPlot::AddCurve refuses a null one.
    void Describe(plot::Picture& picture, int colour, std::string& error) const override {
        plot::Curve curve;
        CString unit;
        if (!ReadVector(m_model->GetObjID(), m_model->GetSummary(), m_vector, curve.days, curve.values, unit, error))
            return;
        curve.name = LabelOr(Utf8(m_model->GetObjID()) + " " + Utf8(m_vector));
        curve.color = ColourOr(colour);
        curve.width = m_width, curve.style = m_style, curve.axis = m_axis;
        // The first visible curve with a unit names the axis. A unit given through SetAxisUnit is
        // already in the picture by now, so it wins; curves in another unit on the same axis do
        // not change it.
        if (picture.axes[m_axis].unit.empty()) picture.axes[m_axis].unit = Utf8(unit);
        picture.curves.push_back(std::move(curve));
    }
    void WriteState(nlohmann::json& out) const override {
        CPlotSeries::WriteState(out);
        out["kind"] = "Curve";
        out["model"] = Utf8(m_model ? m_model->GetObjID() : CString());
        out["vector"] = Utf8(m_vector);
        // Only looks the vector up and reads no values, so "found" can be true while Describe
        // still fails to read them.
        AUptr<ktSummary> summary = m_model ? m_model->GetSummary() : AUptr<ktSummary>();
        const int index = summary ? summary->FindVector(m_vector) : -1;
        // An index of 0 or more can only have come from a summary, so the summary is not null
        // here.
        out["unit"] = index >= 0 ? Utf8(summary->GetVector(index).unit) : "";
        out["found"] = index >= 0;
    }

private:
    AUptr<ktModel> m_model;
    CString m_vector;
};

class CPlotObserved : public CPlotSeries {
public:
    CPlotObserved(const CString& name, std::vector<PlotObservation> points, const CString& pathName)
        : CPlotSeries(name), m_points(std::move(points)), m_pathName(pathName) {}

    void Describe(plot::Picture& picture, int colour, std::string&) const override {
        plot::Points points;
        points.name = LabelOr(Utf8(m_name));
        // Points without a colour of their own are black and leave the palette colour unused,
        // though CPlot::Describe has counted a palette place for them all the same.
        points.color = m_color >= 0 ? m_color : 0x000000;
        (void)colour;
        points.axis = m_axis;
        for (const PlotObservation& p : m_points) {
            points.days.push_back(DayOf(p.date));
            points.values.push_back(p.value);
            points.errors.push_back(p.error);
        }
        picture.points.push_back(std::move(points));
    }
    void WriteState(nlohmann::json& out) const override {
        CPlotSeries::WriteState(out);
        out["kind"] = "Observed";
        out["pathName"] = Utf8(m_pathName);
        out["points"] = m_points.size();
        // First and last point are the earliest and latest only because CPlot::AddObserved sorts
        // by date before it builds the series. Without points both keys are absent.
        if (!m_points.empty()) out["from"] = DateJson(m_points.front().date), out["to"] = DateJson(m_points.back().date);
    }

private:
    std::vector<PlotObservation> m_points;
    CString m_pathName;
};

// Keeps each case's summary from the moment the set is made, unlike a single curve, which asks its
// model each time.
class CPlotCurveSet : public CPlotSeries, public virtual IPlotCurveSet {
public:
    CPlotCurveSet(const CString& name, std::vector<PlotCase> cases, const CString& vector)
        : CPlotSeries(name), m_cases(std::move(cases)), m_vector(vector) {}

    // The number of values is not checked here. Describe colours by them only when there is one
    // per case; otherwise the cases share the light tone.
    void SetParameter(const CString& name, const std::vector<double>& values) override {
        m_parameter = name, m_values = values;
    }
    // Replaces the earlier choice. Unknown names are dropped without a word and repeated ones kept
    // once, in the order given: "P90", "Mean", "P90", "Max" leaves P90, Mean. Describe relies on
    // nothing but the four known names being stored.
    void SetStatistics(const CStringArray& names) override {
        m_statistics.clear();
        for (int i = 0; i < names.GetSize(); ++i)
            for (const char* known : {"Mean", "P10", "P50", "P90"})
                if (names[i] == known &&
                    std::find(m_statistics.begin(), m_statistics.end(), known) == m_statistics.end())
                    m_statistics.push_back(known);
    }
    void ShowCases(bool show) override { m_showCases = show; }
    void SetSource(const CStringArray& modelIDs, const CString& parameterFile) override {
        // Kept only for WriteState; the curves are drawn from the cases, not from these IDs.
        m_modelIDs.clear();
        for (int i = 0; i < modelIDs.GetSize(); ++i) m_modelIDs.push_back(Utf8(modelIDs[i]));
        m_parameterFile = parameterFile;
    }

    void Describe(plot::Picture& picture, int colour, std::string& error) const override {
        // Two values for three cases leave this false. The test for an empty list also keeps the
        // minimum and maximum below from reading an empty range.
        const bool coloured = !m_values.empty() && m_values.size() == m_cases.size();
        double from = 0, to = 0;
        if (coloured) {
            from = *std::min_element(m_values.begin(), m_values.end());
            to = *std::max_element(m_values.begin(), m_values.end());
        }
        // P10, P50 and P90 take this colour as it is; cases without a parameter get one third of
        // it and two thirds white. For 0x1f77b4 the red is (31 + 510) / 3 = 180, and the whole
        // 0xb4d1e6.
        const int base = ColourOr(colour);
        // Case curves in a lighter tone of the set's colour, so that the
        // statistics stand out over them.
        const int light = ((((base >> 16) & 0xFF) + 2 * 0xFF) / 3) << 16 | ((((base >> 8) & 0xFF) + 2 * 0xFF) / 3) << 8 |
                          (((base & 0xFF) + 2 * 0xFF) / 3);
        std::vector<AUptr<ktSummary>> summaries;
        for (size_t c = 0; c < m_cases.size(); ++c) {
            // Collected before the test for shown cases, so the statistics cover the same cases
            // whether or not their curves are drawn.
            if (m_cases[c].summary) summaries.push_back(m_cases[c].summary);
            if (!m_showCases) continue;
            plot::Curve curve;
            CString unit;
            std::string why;
            if (!ReadVector(m_cases[c].name, m_cases[c].summary, m_vector, curve.days, curve.values, unit, why)) {
                // Only the first failing case is reported; the others are still drawn.
                if (error.empty()) error = why;
                continue;
            }
            curve.name = Utf8(m_cases[c].name) + " " + Utf8(m_vector);
            curve.color = coloured ? ParameterColour(m_values[c], from, to) : light;
            // Thinner than the statistics but never below half a unit: a width of 2 gives 1.2, and
            // a width of 0.5 gives 0.5 instead of 0.3.
            curve.width = std::max(0.5f, m_width * 0.6f), curve.style = m_style, curve.axis = m_axis;
            if (picture.axes[m_axis].unit.empty()) picture.axes[m_axis].unit = Utf8(unit);
            picture.curves.push_back(std::move(curve));
        }
        if (m_statistics.empty()) return;
        ktSummaryStatistics stats;
        CString reason;
        // On failure the case curves already added stay in the picture, and a reason found for a
        // case above is not overwritten.
        if (!ComputeSummaryStatistics(summaries, m_vector, stats, reason)) {
            if (error.empty()) error = "curve set " + Utf8(m_name) + ": " + Utf8(reason);
            return;
        }
        // The set's label names the statistics only; case curves keep their case and vector names,
        // so that they can be told apart.
        const std::string label = LabelOr(Utf8(m_vector));
        for (const std::string& name : m_statistics) {
            plot::Curve curve;
            curve.name = label + " " + name;
            curve.days = stats.times;
            // The last branch stands for P90, which holds as long as SetStatistics lets no fifth
            // name in.
            curve.values = name == "Mean" ? stats.mean : name == "P10" ? stats.p10 : name == "P50" ? stats.p50 : stats.p90;
            curve.color = base;
            curve.width = name == "P50" || name == "Mean" ? m_width * 1.5 : m_width;
            // The set's own line style applies to the case curves alone: here mean and median are
            // solid and the outer percentiles dashed.
            curve.style = name == "Mean" ? plot::Solid : name == "P50" ? plot::Solid : plot::Dashed;
            // Black whatever the set's colour, as the mean would otherwise look just like P50,
            // with the same width and style.
            if (name == "Mean") curve.color = 0x000000;
            curve.axis = m_axis;
            picture.curves.push_back(std::move(curve));
        }
    }
    void WriteState(nlohmann::json& out) const override {
        CPlotSeries::WriteState(out);
        out["kind"] = "CurveSet";
        out["vector"] = Utf8(m_vector);
        nlohmann::json cases = nlohmann::json::array();
        for (const PlotCase& c : m_cases) cases.push_back(Utf8(c.name));
        out["cases"] = cases;
        out["modelIDs"] = m_modelIDs;
        out["parameterFile"] = Utf8(m_parameterFile);
        out["statistics"] = m_statistics;
        out["showCases"] = m_showCases;
        out["parameter"] = Utf8(m_parameter);
        out["parameterValues"] = m_values;
    }

private:
    std::vector<PlotCase> m_cases;
    CString m_vector;
    CString m_parameter;
    std::vector<double> m_values;
    std::vector<std::string> m_statistics;
    bool m_showCases = true;
    std::vector<std::string> m_modelIDs;
    CString m_parameterFile;
};

}  // namespace

// Zero, negative, infinite and NaN widths are ignored and the former width stays; 50 becomes 20.
void CPlotSeries::SetLineWidth(float width) {
    if (std::isfinite(width) && width > 0) m_width = std::min(width, 20.0f);
}

// The order lives in the plot's list, so the plot does the move. Until CPlot::Hold has set m_plot
// there is no list and the call does nothing.
void CPlotSeries::SetIndex(int index) {
    if (m_plot) m_plot->MoveSeries(this, index);
}

std::string CPlotSeries::LabelOr(const std::string& fallback) const {
    return m_label.IsEmpty() ? fallback : Utf8(m_label);
}

// The part common to every kind of series; each kind calls it first and then adds its own keys.
// The colour is written as it was set, not as the palette colour used in its place.
void CPlotSeries::WriteState(nlohmann::json& out) const {
    out["name"] = Utf8(m_name);
    out["color"] = m_color;
    out["lineWidth"] = m_width;
    out["lineStyle"] = m_style;
    out["axis"] = m_axis;
    out["label"] = Utf8(m_label);
    out["visible"] = m_visible;
}

bool CPlot::SetAxisLog(int axis, bool log) {
    if (!Axis(axis)) return false;
    Axis(axis)->log = log;
    return true;
}

bool CPlot::SetAxisMin(int axis, double value) {
    // False also for NaN or infinity, which leave the axis as it was. Only this end becomes fixed;
    // the other goes on as before.
    if (!Axis(axis) || !std::isfinite(value)) return false;
    Axis(axis)->min = value, Axis(axis)->hasMin = true;
    return true;
}

bool CPlot::SetAxisMax(int axis, double value) {
    if (!Axis(axis) || !std::isfinite(value)) return false;
    Axis(axis)->max = value, Axis(axis)->hasMax = true;
    return true;
}

bool CPlot::SetAxisAuto(int axis) {
    if (!Axis(axis)) return false;
    // The old limits stay stored but no longer count, as the flags decide; WriteState then writes
    // null for both.
    Axis(axis)->hasMin = Axis(axis)->hasMax = false;
    return true;
}

bool CPlot::SetAxisTitle(int axis, const CString& title) {
    if (!Axis(axis)) return false;
    Axis(axis)->title = Utf8(title);
    return true;
}

bool CPlot::SetAxisUnit(int axis, const CString& unit) {
    if (!Axis(axis)) return false;
    Axis(axis)->unit = Utf8(unit);
    // An empty text clears the flag, and Describe then lets the curves name the unit again.
    m_unitSet[axis] = !unit.IsEmpty();
    return true;
}

// Takes ownership and sets the way back that SetIndex needs. The list holds pointers, so the
// returned address stays valid while the list grows or is reordered, until the series is removed
// or the plot ends.
CPlotSeries* CPlot::Hold(std::unique_ptr<CPlotSeries> series) {
    series->m_plot = this;
    m_series.push_back(std::move(series));
    return m_series.back().get();
}

IPlotSeries* CPlot::AddCurve(const CString& name, AUptr<ktModel> model, const CString& vector) {
    // Names are the only handle on a series, so a second one of the same name is refused, whatever
    // its kind.
    if (FindSeries(name) || !model) return nullptr;
    return Hold(std::make_unique<CPlotCurve>(name, std::move(model), vector));
}

IPlotSeries* CPlot::AddObserved(const CString& name, std::vector<PlotObservation> points, const CString& pathName) {
    if (FindSeries(name)) return nullptr;
    // Observations of the same date keep the order they came in.
    std::stable_sort(points.begin(), points.end(),
                     [](const PlotObservation& a, const PlotObservation& b) { return a.date < b.date; });
    return Hold(std::make_unique<CPlotObserved>(name, std::move(points), pathName));
}

IPlotCurveSet* CPlot::AddCurveSet(const CString& name, std::vector<PlotCase> cases, const CString& vector) {
    // An empty set is refused along with a name already taken.
    if (FindSeries(name) || cases.empty()) return nullptr;
    return dynamic_cast<CPlotCurveSet*>(Hold(std::make_unique<CPlotCurveSet>(name, std::move(cases), vector)));
}

void CPlot::MoveSeries(const CPlotSeries* series, int index) {
    auto it = std::find_if(m_series.begin(), m_series.end(),
                           [&](const std::unique_ptr<CPlotSeries>& s) { return s.get() == series; });
    if (it == m_series.end()) return;
    // Taken out of its slot first, since erasing a slot that still owned the series would destroy
    // it.
    std::unique_ptr<CPlotSeries> moved = std::move(*it);
    m_series.erase(it);
    // The index counts in the list without the moved series, which makes it the final place: A of
    // A B C D moved to 2 gives B C A D. Moved to 3 or to -1 it goes to the end.
    const size_t at = index >= 0 && static_cast<size_t>(index) < m_series.size() ? static_cast<size_t>(index)
                                                                                  : m_series.size();
    m_series.insert(m_series.begin() + static_cast<std::ptrdiff_t>(at), std::move(moved));
}

IPlotSeries* CPlot::FindSeries(const CString& name) {
    for (auto& s : m_series)
        if (s->GetName() == name) return s.get();
    return nullptr;
}

bool CPlot::RemoveSeries(const CString& name) {
    auto it = std::find_if(m_series.begin(), m_series.end(),
                           [&](const std::unique_ptr<CPlotSeries>& s) { return s->GetName() == name; });
    if (it == m_series.end()) return false;
    // Destroys the series, so pointers to it from AddCurve or FindSeries must not be used
    // afterwards.
    m_series.erase(it);
    return true;
}

void CPlot::FollowDisplay(const CString& viewer, const CString& display) {
    // Only the names are kept, and they are not checked; FollowedDate looks them up each time, so
    // the display may appear or go away later.
    m_followViewer = viewer, m_followDisplay = display;
}

// Walks from viewer to scene to object to its time steps and gives false at the first link that is
// missing, or when no step is active. `date` is written only on success.
bool CPlot::FollowedDate(ktTime& date) const {
    if (m_followViewer.IsEmpty() || m_followDisplay.IsEmpty()) return false;
    IViewer* viewer = AVS3D::FindViewer(m_followViewer);
    ITopObj* top = viewer ? viewer->GetTopObj() : nullptr;
    IVisObject* object = top ? top->GetVisObjectTree()->FindVisObject(m_followDisplay, true) : nullptr;
    auto* animate = object ? dynamic_cast<ITimeAnimate*>(object->GetInterface("ITimeAnimate")) : nullptr;
    if (!animate || animate->GetActiveTimeStep() < 0) return false;
    date = animate->GetActiveTime();
    return true;
}

// The order matters: axes come first, because the series fill in units that are still empty.
plot::Picture CPlot::Describe(std::vector<std::string>* errors) const {
    plot::Picture picture;
    picture.title = Utf8(m_title);
    picture.legend = m_legend;
    for (int a = 0; a < 2; ++a) {
        picture.axes[a] = m_axes[a];
        if (!m_unitSet[a]) picture.axes[a].unit.clear();
    }
    if (m_hasTimeFrom) picture.hasTimeFrom = true, picture.timeFrom = DayOf(m_timeFrom);
    if (m_hasTimeTo) picture.hasTimeTo = true, picture.timeTo = DayOf(m_timeTo);
    int next = 0;
    for (const auto& s : m_series) {
        // Counted for hidden series and those with their own colour too, so hiding one does not
        // recolour the rest. The eleventh series starts again at the first colour, as 10 % 10 is
        // 0.
        const int colour = kPalette[next++ % (sizeof kPalette / sizeof kPalette[0])];
        if (!s->IsVisible()) continue;
        std::string error;
        s->Describe(picture, colour, error);
        // A series that fails does not stop the others; without a list to write to, its reason is
        // dropped.
        if (!error.empty() && errors) errors->push_back(error);
    }
    // A followed display goes before the plot's own cursor. When the followed one gives no date
    // there is no cursor at all, even if SetCursor was called, so that an old date is not taken
    // for the active step.
    ktTime date{0, 0, 0};
    if (FollowedDate(date))
        picture.hasCursor = true, picture.cursorDay = DayOf(date);
    else if (m_hasCursor && m_followDisplay.IsEmpty())
        picture.hasCursor = true, picture.cursorDay = DayOf(m_cursor);
    return picture;
}

bool CPlot::Render(int width, int height, RenderImage& image, std::string& error) const {
    image = RenderImage(width, height);
    // Fails only when painting does: series that could not be read are missing from the image
    // without a message. WritePage is the one that passes their reasons on.
    return plot::Paint(Describe(), image, error);
}

void CPlot::WriteState(nlohmann::json& out) const {
    out["name"] = Utf8(m_name);
    out["title"] = Utf8(m_title);
    out["legend"] = m_legend;
    // An end that was not set is written as null, which tells it from any date.
    out["timeFrom"] = m_hasTimeFrom ? DateJson(m_timeFrom) : nlohmann::json();
    out["timeTo"] = m_hasTimeTo ? DateJson(m_timeTo) : nlohmann::json();
    nlohmann::json axes = nlohmann::json::array();
    for (int a = 0; a < 2; ++a) {
        // Written from the settings, not from the described picture, so a unit borrowed from a
        // curve appears as empty here.
        const plot::ValueAxis& axis = m_axes[a];
        axes.push_back({{"side", a == 0 ? "Left" : "Right"},
                        {"log", axis.log},
                        {"min", axis.hasMin ? nlohmann::json(axis.min) : nlohmann::json()},
                        {"max", axis.hasMax ? nlohmann::json(axis.max) : nlohmann::json()},
                        {"title", axis.title},
                        {"unit", m_unitSet[a] ? axis.unit : std::string()}});
    }
    out["axes"] = axes;
    nlohmann::json series = nlohmann::json::array();
    for (const auto& s : m_series) {
        nlohmann::json entry;
        s->WriteState(entry);
        series.push_back(entry);
    }
    out["series"] = series;
    nlohmann::json cursor;
    cursor["viewer"] = Utf8(m_followViewer);
    cursor["display"] = Utf8(m_followDisplay);
    // The same choice as in Describe; the two have to agree, or the state would name another date
    // than the picture shows.
    ktTime date{0, 0, 0};
    if (FollowedDate(date))
        cursor["date"] = DateJson(date);
    else if (m_hasCursor && m_followDisplay.IsEmpty())
        cursor["date"] = DateJson(m_cursor);
    else
        cursor["date"] = nullptr;
    out["cursor"] = cursor;
}

void CPlot::WritePage(nlohmann::json& out, int width, int height) const {
    WriteState(out);
    std::vector<std::string> errors;
    nlohmann::json parts;
    // Describe fills `errors` during this call, so the list is copied into the JSON only after it.
    sceneparts::ToJson(sceneparts::LayOutPlot(Describe(&errors), width, height), parts);
    parts["errors"] = errors;
    out["picture"] = parts;
}

bool RenderPlotToPng(IPlot* plot, const std::string& path, int width, int height, std::string& error) {
    // The cast gives null for a null plot as well as for another implementation of IPlot, so one
    // test covers both.
    auto* concrete = dynamic_cast<CPlot*>(plot);
    if (!concrete) {
        error = "no plot";
        return false;
    }
    // Checked before the image is sized, so a bad width or height never reaches the pixel memory.
    if (width < 1 || height < 1 || width > CViewerRenderer::kMaxSize || height > CViewerRenderer::kMaxSize) {
        error = "picture size out of range";
        return false;
    }
    RenderImage image;
    // No file is written when painting fails, and `error` then holds the reason of whichever step
    // failed.
    return concrete->Render(width, height, image, error) && image.WritePng(path, error);
}
