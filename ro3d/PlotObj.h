// The plot objects behind IPlot: settings and series as the commands leave
// them; the values are read from the cases' summaries when a picture or the
// state is made, so a plot always shows what the store holds.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "PlotInterfaces.h"
#include "PlotPainter.h"

class CPlot;

class CPlotSeries : public virtual IPlotSeries {
public:
    explicit CPlotSeries(const CString& name) : m_name(name) {}
    CString GetName() const override { return m_name; }
    void SetColor(int color) override { m_color = color < 0 ? -1 : (color & 0xFFFFFF); }
    void SetLineWidth(float width) override;
    void SetLineStyle(int style) override { m_style = style >= 0 && style <= 2 ? style : 0; }
    void SetAxis(int axis) override { m_axis = axis == 1 ? 1 : 0; }
    void SetLabel(const CString& label) override { m_label = label; }
    void SetVisible(bool visible) override { m_visible = visible; }
    void SetIndex(int index) override;

    bool IsVisible() const { return m_visible; }
    // Adds what the series draws to the picture; `colour` is the plot's
    // next colour, for a series without its own. `error` receives why
    // values are missing.
    virtual void Describe(plot::Picture& picture, int colour, std::string& error) const = 0;
    virtual void WriteState(nlohmann::json& out) const;

protected:
    int ColourOr(int colour) const { return m_color >= 0 ? m_color : colour; }
    std::string LabelOr(const std::string& fallback) const;

    friend class CPlot;
    CPlot* m_plot = nullptr;  // the plot that holds the series
    CString m_name;
    int m_color = -1;
    float m_width = 1.5f;
    int m_style = 0;
    int m_axis = 0;
    CString m_label;
    bool m_visible = true;
};

class CPlot : public virtual IPlot {
public:
    explicit CPlot(const CString& name) : m_name(name) {}

    CString GetName() const override { return m_name; }
    void SetTitle(const CString& title) override { m_title = title; }
    void ShowLegend(bool show) override { m_legend = show; }
    void SetTimeFrom(const ktTime& date) override { m_timeFrom = date, m_hasTimeFrom = true; }
    void SetTimeTo(const ktTime& date) override { m_timeTo = date, m_hasTimeTo = true; }
    void ClearTimeRange() override { m_hasTimeFrom = m_hasTimeTo = false; }
    bool SetAxisLog(int axis, bool log) override;
    bool SetAxisMin(int axis, double value) override;
    bool SetAxisMax(int axis, double value) override;
    bool SetAxisAuto(int axis) override;
    bool SetAxisTitle(int axis, const CString& title) override;
    bool SetAxisUnit(int axis, const CString& unit) override;

    IPlotSeries* AddCurve(const CString& name, AUptr<ktModel> model, const CString& vector) override;
    IPlotSeries* AddObserved(const CString& name, std::vector<PlotObservation> points,
                             const CString& pathName) override;
    IPlotCurveSet* AddCurveSet(const CString& name, std::vector<PlotCase> cases, const CString& vector) override;
    IPlotSeries* FindSeries(const CString& name) override;
    bool RemoveSeries(const CString& name) override;
    // Moves the series to that place (the last for one out of range).
    void MoveSeries(const CPlotSeries* series, int index);

    void FollowDisplay(const CString& viewer, const CString& display) override;
    CString GetFollowedViewer() const override { return m_followViewer; }
    CString GetFollowedDisplay() const override { return m_followDisplay; }
    void SetCursor(const ktTime& date) override { m_cursor = date, m_hasCursor = true; }
    void HideCursor() override { m_hasCursor = false; }

    // The description the painter draws; `errors` collects why a series
    // has no values (one line each).
    plot::Picture Describe(std::vector<std::string>* errors = nullptr) const;
    bool Render(int width, int height, RenderImage& image, std::string& error) const;
    void WriteState(nlohmann::json& out) const;
    // For the page: the state, and the scene parts of a picture of the
    // plot at that size ("picture"), which the page draws as the painter
    // does, with why a series has no values ("picture"/"errors").
    void WritePage(nlohmann::json& out, int width, int height) const;

private:
    plot::ValueAxis* Axis(int axis) { return axis == 0 || axis == 1 ? &m_axes[axis] : nullptr; }
    CPlotSeries* Hold(std::unique_ptr<CPlotSeries> series);
    // The date of the followed display's active step, when it has one.
    bool FollowedDate(ktTime& date) const;

    CString m_name;
    CString m_title;
    bool m_legend = true;
    bool m_hasTimeFrom = false, m_hasTimeTo = false;
    ktTime m_timeFrom{0, 0, 0}, m_timeTo{0, 0, 0};
    plot::ValueAxis m_axes[2];
    bool m_unitSet[2] = {false, false};
    std::vector<std::unique_ptr<CPlotSeries>> m_series;
    CString m_followViewer, m_followDisplay;
    bool m_hasCursor = false;
    ktTime m_cursor{0, 0, 0};
};

// Draws a plot into a PNG picture; false with the reason.
bool RenderPlotToPng(IPlot* plot, const std::string& path, int width, int height, std::string& error);
