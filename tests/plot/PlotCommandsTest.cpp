// The plot commands: a session of plots, curves, axes, observed values and
// curve sets shows in the state and replays from its log to the same
// plots; the time cursor follows a model display's step and moves it; every
// failure names what is at fault.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "ModelFixture.h"
#include "PlotFixture.h"
#include "TestHost.h"
#include "ktcommand.h"

namespace {

// Three cases R1..R3 of a box model with FOPR (rising by the case's
// number) and FPR, monthly over 2020, and recurrent steps dated
// 2020-01-01 and the first of each month after.
struct PlotSession {
    // Declared before `host`, which is given its address: members are destroyed in reverse order,
    // so the store is still there while the host goes down.
    ktModelManager store;
    std::unique_ptr<TestHost> host;
    TempDir kept;  // outlives the hosts, whose folders go with them

    PlotSession() {
        BoxModelOptions o;
        o.recurrentSteps = 6;
        std::vector<double> days;
        // Offsets in days from 1 January 2020 to the first of each month: 0, 31, 60 (2020 is a
        // leap year) and so on.
        for (int m = 0; m < 12; ++m) days.push_back(plot::DayOf(2020, m + 1, 1) - plot::DayOf(2020, 1, 1));
        for (int r = 1; r <= 3; ++r) {
            AUptr<ktModel> model = AddBoxModel(store, CString("R" + std::to_string(r)), o);
            std::vector<float> fopr, fpr;
            // At month index d, FOPR is 100 r + d and FPR is 250 - d. For R1 at d = 3 that is 103
            // and 247. Only FOPR tells the cases apart.
            for (size_t d = 0; d < days.size(); ++d) fopr.push_back(100.0f * r + d), fpr.push_back(250 - d);
            AttachSummary(model, ktTime(2020, 1, 1), days,
                          {{"FOPR", "SM3/DAY", fopr}, {"FPR", "BARSA", fpr}, {"WOPR:PROD", "SM3/DAY", fopr}});
        }
        Restart();
    }
    // A fresh host (and an empty engine) over the same store.
    void Restart() {
        // The old host is destroyed before the new one is built. With the assignment alone,
        // make_unique would construct the second host while the first was still alive.
        host.reset();
        host = std::make_unique<TestHost>(std::vector<std::string>{"View1"}, &store);
    }

    // Passes the identification on as given; unlike the model-group fixture it adds no ViewerID,
    // so commands that need one must list it.
    bool Run(const char* className, const ktProp& ids, const ktProp& props = ktProp()) {
        AUptr<ktCommand> command = MakeCommand(className, ids, props);
        return command && command->Execute(true);
    }
    // Writes the whole state afresh and returns a copy of its plots, so a value kept from before
    // Restart can be compared with one taken after it.
    nlohmann::json Plots() {
        nlohmann::json state;
        AVS3D::WriteState(state);
        return state["plots"];
    }
    std::vector<std::string> Errors() const { return host->loger->Errors(); }
    // The command log of the session so far, copied out of the host's folder.
    std::string KeepLog() {
        // Restart removes the host's folder and the log in it, so the log has to be copied before
        // that call. The copy goes to `kept`, which belongs to the session and survives a restart.
        const std::string copy = kept.File("session.xml");
        std::filesystem::copy_file(host->LogFile("View1"), copy, std::filesystem::copy_options::overwrite_existing);
        return copy;
    }
};

// The stream is a temporary that closes at the end of its statement, so the text is on disk before
// the path is returned to a command that reads it.
std::string WriteFile(const TempDir& dir, const std::string& name, const std::string& text) {
    std::ofstream(dir.File(name)) << text;
    return dir.File(name);
}

TEST(PlotCommands, SessionShowsInTheStateAndReplaysFromItsLogToTheSamePlots) {
    PlotSession s;
    // Three measurements in three notations: dates with dashes, slashes or no separator, and
    // fields split by commas, spaces or semicolons. The header and the # line are not points, and
    // the second row leaves out its error.
    const std::string observed = WriteFile(s.kept, "observed.txt",
                                           "date,value,error\n# measured\n2020-02-01, 120, 5\n2020/04/01 130\n20200601;150;2.5\n");
    ASSERT_TRUE(s.Run("ktCommandAddPlot", Pairs({{"PlotID", "Rates"}}), Pairs({{"Title", "油产量"}})));
    ASSERT_TRUE(s.Run("ktCommandAddPlotCurve", Pairs({{"PlotID", "Rates"}, {"CurveID", "oil"}, {"ModelID", "R1"}, {"Vector", "FOPR"}}),
                      Pairs({{"Color", "16711680"}, {"LineStyle", "1"}})));
    // Axis 1 is the one that ktCommandPlotAxisSet below calls "Right", and it appears as axes[1]
    // in the state.
    ASSERT_TRUE(s.Run("ktCommandAddPlotCurve", Pairs({{"PlotID", "Rates"}, {"CurveID", "pressure"}, {"ModelID", "R2"}, {"Vector", "FPR"}}),
                      Pairs({{"Axis", "1"}})));
    ASSERT_TRUE(s.Run("ktCommandAddPlotObserved", Pairs({{"PlotID", "Rates"}, {"CurveID", "measured"}, {"PathName", observed.c_str()}})));
    ASSERT_TRUE(s.Run("ktCommandPlotAxisSet", Pairs({{"PlotID", "Rates"}, {"AxisID", "Right"}}),
                      Pairs({{"Logarithmic", "true"}, {"Minimum", "100"}, {"Unit", "bar"}})));
    ASSERT_TRUE(s.Run("ktCommandPlotSet", Pairs({{"PlotID", "Rates"}}),
                      Pairs({{"TimeFrom", "{2020,2,1}"}, {"ShowLegend", "false"}})));
    ASSERT_TRUE(s.Run("ktCommandPlotCurveSet", Pairs({{"PlotID", "Rates"}, {"CurveID", "oil"}}), Pairs({{"LineWidth", "3"}})));
    // This plot, and the curve "tmp" further down, are made only to be removed again. Their
    // commands are part of the session, so the replay has to repeat the removals as well to arrive
    // at the same state.
    ASSERT_TRUE(s.Run("ktCommandAddPlot", Pairs({{"PlotID", "Gone"}})));
    ASSERT_TRUE(s.Run("ktCommandAddPlotCurve", Pairs({{"PlotID", "Gone"}, {"CurveID", "c"}, {"ModelID", "R3"}, {"Vector", "FOPR"}})));
    ASSERT_TRUE(s.Run("ktCommandRemovePlot", Pairs({{"PlotID", "Gone"}})));
    ASSERT_TRUE(s.Run("ktCommandAddPlotCurve", Pairs({{"PlotID", "Rates"}, {"CurveID", "tmp"}, {"ModelID", "R3"}, {"Vector", "WOPR:PROD"}})));
    ASSERT_TRUE(s.Run("ktCommandRemovePlotCurve", Pairs({{"PlotID", "Rates"}, {"CurveID", "tmp"}})));
    EXPECT_TRUE(s.Errors().empty());

    const nlohmann::json plots = s.Plots();
    ASSERT_EQ(plots.size(), 1u);
    const nlohmann::json& p = plots[0];
    EXPECT_EQ(p["name"], "Rates");
    EXPECT_EQ(p["title"], "油产量");
    EXPECT_EQ(p["legend"], false);
    EXPECT_EQ(p["timeFrom"], "2020/02/01");
    // An end of the time range that was not set is written as null.
    EXPECT_TRUE(p["timeTo"].is_null());
    EXPECT_EQ(p["axes"][1]["log"], true);
    EXPECT_EQ(p["axes"][1]["min"], 100.0);
    EXPECT_EQ(p["axes"][1]["unit"], "bar");
    ASSERT_EQ(p["series"].size(), 3u);
    EXPECT_EQ(p["series"][0]["kind"], "Curve");
    EXPECT_EQ(p["series"][0]["model"], "R1");
    EXPECT_EQ(p["series"][0]["vector"], "FOPR");
    EXPECT_EQ(p["series"][0]["unit"], "SM3/DAY");
    // 16711680 in decimal is 0xFF0000.
    EXPECT_EQ(p["series"][0]["color"], 0xFF0000);
    EXPECT_EQ(p["series"][0]["lineStyle"], 1);
    // The width comes from ktCommandPlotCurveSet, run after the curve was added; colour and line
    // style from the add command have survived it.
    EXPECT_EQ(p["series"][0]["lineWidth"], 3.0);
    EXPECT_EQ(p["series"][1]["axis"], 1);
    EXPECT_EQ(p["series"][2]["kind"], "Observed");
    EXPECT_EQ(p["series"][2]["points"], 3);
    EXPECT_EQ(p["series"][2]["from"], "2020/02/01");
    EXPECT_EQ(p["series"][2]["to"], "2020/06/01");

    // The picture holds what the state says: the painter's description.
    auto* plot = dynamic_cast<CPlot*>(AVS3D::FindPlot("Rates"));
    ASSERT_NE(plot, nullptr);
    const plot::Picture picture = plot->Describe();
    // Observed values are described under `points`, so only the two summary curves are counted
    // here.
    ASSERT_EQ(picture.curves.size(), 2u);
    // TimeFrom is 1 February, yet the description still holds all 12 months from January.
    EXPECT_EQ(picture.curves[0].values.size(), 12u);
    EXPECT_FLOAT_EQ(picture.curves[0].values[3], 103.0f);
    EXPECT_DOUBLE_EQ(picture.curves[0].days[3], plot::DayOf(2020, 4, 1));
    EXPECT_EQ(picture.axes[1].unit, "bar");
    ASSERT_EQ(picture.points.size(), 1u);
    EXPECT_DOUBLE_EQ(picture.points[0].errors[2], 2.5);

    // The log and the state must both be taken before Restart, which discards the host and empties
    // the engine.
    const std::string log = s.KeepLog();
    const nlohmann::json before = s.Plots();
    s.Restart();
    // Shows that the engine really starts empty, so the plots compared below can only come from
    // the replay.
    ASSERT_TRUE(s.Plots().empty());
    ASSERT_TRUE(AfxPlayCommandFile(CString(log)));
    EXPECT_EQ(s.Plots(), before);
}

TEST(PlotCommands, CursorFollowsTheDisplaysStepAndMovingItSetsThatStep) {
    PlotSession s;
    ASSERT_TRUE(s.Run("ktCommandAddModelToView", Pairs({{"ViewerID", "View1"}, {"ModelID", "R1"}, {"ModelGroupObjID", "R1"}})));
    ASSERT_TRUE(s.Run("ktCommandAddPlot", Pairs({{"PlotID", "P"}})));
    // The value is a pair of viewer and object name, {View1,R1}. From here on the plot's cursor is
    // the active time of that display.
    ASSERT_TRUE(s.Run("ktCommandPlotSet", Pairs({{"PlotID", "P"}}), Pairs({{"FollowDisplay", "{View1,R1}"}})));
    // Reaches the display's time stepping directly, so that the test can tell whether a plot
    // command moved the model and not just the cursor.
    auto* animate = dynamic_cast<ITimeAnimate*>(
        s.host->Viewer()->GetTopObj()->GetVisObjectTree()->FindVisObject("R1", true)->GetInterface("ITimeAnimate"));
    ASSERT_NE(animate, nullptr);

    ASSERT_TRUE(s.Run("ktCommandModelGroupObjSet", Pairs({{"ViewerID", "View1"}, {"ModelGroupObjID", "R1"}}),
                      Pairs({{"ActiveTime", "{2020,3,1}"}})));
    EXPECT_EQ(s.Plots()[0]["cursor"]["date"], "2020/03/01");
    EXPECT_EQ(s.Plots()[0]["cursor"]["display"], "R1");

    // Moved on the plot: the display takes the step of that date or the
    // latest before it.
    ASSERT_TRUE(s.Run("ktCommandPlotCursorSet", Pairs({{"PlotID", "P"}}), Pairs({{"Date", "{2020,5,20}"}})));
    // The six steps are dated the first of January to June, so 20 May falls back to 1 May. The
    // state then reports the step's date, not the date asked for.
    EXPECT_EQ(animate->GetActiveTime(), ktTime(2020, 5, 1));
    EXPECT_EQ(s.Plots()[0]["cursor"]["date"], "2020/05/01");

    // Replayed, the cursor command moves the display again.
    const std::string log = s.KeepLog();
    // `animate` pointed into the host destroyed here and must not be used again; the check after
    // the replay reads the state instead.
    s.Restart();
    ASSERT_TRUE(AfxPlayCommandFile(CString(log)));
    EXPECT_EQ(s.Plots()[0]["cursor"]["date"], "2020/05/01");

    // A plot that follows nothing keeps its own cursor.
    ASSERT_TRUE(s.Run("ktCommandPlotSet", Pairs({{"PlotID", "P"}}), Pairs({{"FollowDisplay", "{}"}})));
    EXPECT_TRUE(s.Plots()[0]["cursor"]["date"].is_null());
    // 4 July lies after the last model step and on no step date. It is kept as given, because
    // nothing is followed now.
    ASSERT_TRUE(s.Run("ktCommandPlotCursorSet", Pairs({{"PlotID", "P"}}), Pairs({{"Date", "{2020,7,4}"}})));
    EXPECT_EQ(s.Plots()[0]["cursor"]["date"], "2020/07/04");
    ASSERT_TRUE(s.Run("ktCommandPlotCursorSet", Pairs({{"PlotID", "P"}}), Pairs({{"Hide", ""}})));
    EXPECT_TRUE(s.Plots()[0]["cursor"]["date"].is_null());
}

TEST(PlotCommands, CurveSetOverCasesByPatternWithStatisticsAndAParameter) {
    PlotSession s;
    // The table has one row for each case, found by the name in its first column, with the
    // parameter named in the header.
    const std::string table = WriteFile(s.kept, "parameters.txt", "CASE PERM\nR1 0.5\nR2 1.0\nR3 2.0\n");
    ASSERT_TRUE(s.Run("ktCommandAddPlot", Pairs({{"PlotID", "E"}})));
    // The pattern {R*} stands for R1, R2 and R3. "Nonsense" is not a known statistic and is left
    // out without an error, which the empty error list below confirms.
    ASSERT_TRUE(s.Run("ktCommandAddPlotCurveSet",
                      Pairs({{"PlotID", "E"}, {"CurveID", "oil"}, {"ModelID", "{R*}"}, {"Vector", "FOPR"}}),
                      Pairs({{"Statistics", "{Mean,P10,P90,Nonsense}"}, {"ParameterFile", table.c_str()}, {"Parameter", "PERM"}})));
    EXPECT_TRUE(s.Errors().empty());
    const nlohmann::json set = s.Plots()[0]["series"][0];
    EXPECT_EQ(set["kind"], "CurveSet");
    EXPECT_EQ(set["cases"], nlohmann::json({"R1", "R2", "R3"}));
    EXPECT_EQ(set["statistics"], nlohmann::json({"Mean", "P10", "P90"}));
    // The values stand in the order of the cases, so entry i belongs to case i.
    EXPECT_EQ(set["parameterValues"], nlohmann::json({0.5, 1.0, 2.0}));

    const plot::Picture picture = dynamic_cast<CPlot*>(AVS3D::FindPlot("E"))->Describe();
    ASSERT_EQ(picture.curves.size(), 6u);  // three cases, three statistics
    // Curve 0 is R1 with 0.5 and curve 2 is R3 with 2.0, the two ends of the parameter's range.
    EXPECT_NE(picture.curves[0].color, picture.curves[2].color);  // coloured by the parameter
    // The cases come first and the statistics after them in the order asked for: index 3 is Mean,
    // 4 is P10 and 5 is P90.
    const plot::Curve& mean = picture.curves[3];
    EXPECT_EQ(mean.name, "FOPR Mean");
    ASSERT_FALSE(mean.values.empty());
    EXPECT_NEAR(mean.values[0], 200.0, 1e-6);  // (100 + 200 + 300) / 3
    // P10 is the high estimate and P90 the low one, as is usual for reservoir forecasts and the
    // reverse of ordinary percentiles.
    EXPECT_GT(picture.curves[4].values[0], picture.curves[5].values[0]);  // P10 above P90
}

// An ensemble's realisations as the cases of a set, coloured by their own
// parameters; a model among them has none and says so.
TEST(PlotCommands, CurveSetOfAnEnsembleTakesItsRealisationsAndTheirParameters) {
    PlotSession s;
    AUptr<ktEnsemble> ensemble(new ktEnsemble("STUDY"));
    for (int r = 0; r < 3; ++r) {
        ktRealisation realisation;
        realisation.name = CString("real-" + std::to_string(r));
        // Realisation r has the values 10 r, 10 r + 1 and 10 r + 2 on 1 January, 1 February and 1
        // March, so at any one date neighbouring realisations lie 10 apart.
        realisation.summary = MakeSummary(realisation.name, ktTime(2020, 1, 1), {0, 31, 60},
                                          {{"FOPR", "SM3/DAY", {10.0f * r, 10.0f * r + 1, 10.0f * r + 2}}});
        // 0.5, 1.0 and 1.5. The parameter travels with the realisation, so the set below needs no
        // ParameterFile.
        realisation.parameters[CString("PERMFACTOR")] = 0.5 * (r + 1);
        ensemble->AddRealisation(realisation);
    }
    s.store.AddEnsemble(ensemble);
    ASSERT_TRUE(s.Run("ktCommandAddPlot", Pairs({{"PlotID", "E"}})));
    // Naming the ensemble brings in its realisations as separate cases, listed as
    // ensemble/realisation so that their names stay distinct from those of models.
    ASSERT_TRUE(s.Run("ktCommandAddPlotCurveSet",
                      Pairs({{"PlotID", "E"}, {"CurveID", "study"}, {"ModelID", "{STUDY}"}, {"Vector", "FOPR"}}),
                      Pairs({{"Parameter", "PERMFACTOR"}, {"Statistics", "{P50}"}})));
    const nlohmann::json set = s.Plots()[0]["series"][0];
    EXPECT_EQ(set["cases"], nlohmann::json({"STUDY/real-0", "STUDY/real-1", "STUDY/real-2"}));
    EXPECT_EQ(set["parameterValues"], nlohmann::json({0.5, 1.0, 1.5}));
    const plot::Picture picture = dynamic_cast<CPlot*>(AVS3D::FindPlot("E"))->Describe();
    // Three realisations followed by the one statistic.
    ASSERT_EQ(picture.curves.size(), 4u);
    EXPECT_NEAR(picture.curves[3].values[1], 11.0, 1e-6);  // the median of 1, 11, 21

    s.host->loger->messages.clear();
    // R1 is a model and has no parameters of its own. One case without a value refuses the whole
    // set, rather than adding it with that case left out.
    EXPECT_FALSE(s.Run("ktCommandAddPlotCurveSet",
                       Pairs({{"PlotID", "E"}, {"CurveID", "mixed"}, {"ModelID", "{STUDY,R1}"}, {"Vector", "FOPR"}}),
                       Pairs({{"Parameter", "PERMFACTOR"}})));
    EXPECT_TRUE(s.host->loger->Has(CLoger::Error, "模型 R1 没有参数 PERMFACTOR（参数文件 ParameterFile 可给出）"));
    EXPECT_EQ(s.Plots()[0]["series"].size(), 1u);
}

TEST(PlotCommands, FailuresNameWhatIsAtFault) {
    PlotSession s;
    // Row 1 is valid and row 2 has month 13, so the message has to give the row's number and text,
    // and the valid row must not leave a partial series behind.
    const std::string bad = WriteFile(s.kept, "bad.txt", "2020-01-01 1\n2020-13-01 2\n");
    // Lists R1 only, so a set that also contains R2 finds no value for it.
    const std::string table = WriteFile(s.kept, "p.txt", "CASE PERM\nR1 0.5\n");
    const std::string notNumber = WriteFile(s.kept, "q.txt", "CASE PERM\nR1 0.5\nR2 high\n");
    AUptr<ktModel> broken = AddBoxModel(s.store, "GONE");
    // The last argument makes a summary that lists FOPR but fails when its values are read. This
    // separates a vector that is missing from one that cannot be loaded, and both the curve and
    // the curve-set command must report the reason.
    AttachSummary(broken, ktTime(2020, 1, 1), {0, 31}, {{"FOPR", "SM3/DAY", {1, 2}}}, true);
    ASSERT_TRUE(s.Run("ktCommandAddPlot", Pairs({{"PlotID", "P"}})));
    // Provides the name that the duplicate case collides with, and is the one series expected at
    // the end.
    ASSERT_TRUE(s.Run("ktCommandAddPlotCurve", Pairs({{"PlotID", "P"}, {"CurveID", "c"}, {"ModelID", "R1"}, {"Vector", "FOPR"}})));
    // Each case breaks one thing. Apart from the duplicate, the add commands use a curve name not
    // yet on the plot, so the name check cannot hide the fault under test. Names such as "g" and
    // "s" can be used again in later cases because a failed add does not claim them.
    struct Case {
        const char* className;
        ktProp ids, props;
        std::string message;
    } cases[] = {
        {"ktCommandAddPlot", Pairs({{"PlotID", "P"}}), {}, "添加曲线图 P 失败：已有同名曲线图"},
        {"ktCommandAddPlot", {}, {}, "获取命令ktCommandAddPlot的ID参数 PlotID 失败"},
        {"ktCommandRemovePlot", Pairs({{"PlotID", "Q"}}), {}, "不能找到对象 Q"},
        {"ktCommandAddPlotCurve", Pairs({{"PlotID", "P"}, {"CurveID", "c"}, {"ModelID", "R1"}, {"Vector", "FOPR"}}), {},
         "添加曲线 c 失败：曲线图 P 已有同名曲线"},
        {"ktCommandAddPlotCurve", Pairs({{"PlotID", "P"}, {"CurveID", "d"}, {"ModelID", "R1"}, {"Vector", "FOPT"}}), {},
         "模型 R1 没有汇总向量 FOPT"},
        {"ktCommandAddPlotCurve", Pairs({{"PlotID", "P"}, {"CurveID", "d"}, {"ModelID", "X"}, {"Vector", "FOPR"}}), {},
         "不能找到对象X"},
        {"ktCommandAddPlotCurve", Pairs({{"PlotID", "P"}, {"CurveID", "g"}, {"ModelID", "GONE"}, {"Vector", "FOPR"}}), {},
         "读取模型 GONE 的汇总向量 FOPR 失败：the values file is gone"},
        {"ktCommandAddPlotCurveSet", Pairs({{"PlotID", "P"}, {"CurveID", "g"}, {"ModelID", "{R1,GONE}"}, {"Vector", "FOPR"}}), {},
         "读取模型 GONE 的汇总向量 FOPR 失败：the values file is gone"},
        {"ktCommandPlotCurveSet", Pairs({{"PlotID", "P"}, {"CurveID", "zz"}}), {}, "不能找到对象 P/zz"},
        {"ktCommandRemovePlotCurve", Pairs({{"PlotID", "P"}, {"CurveID", "zz"}}), {}, "不能找到对象 P/zz"},
        {"ktCommandPlotAxisSet", Pairs({{"PlotID", "P"}, {"AxisID", "Top"}}), {}, "不能找到对象 P/Top"},
        {"ktCommandPlotSet", Pairs({{"PlotID", "P"}}), Pairs({{"TimeTo", "{2020,1}"}}), "参数 TimeTo 应为 {年,月,日}: {2020,1}"},
        {"ktCommandAddPlotObserved", Pairs({{"PlotID", "P"}, {"CurveID", "o"}, {"PathName", bad.c_str()}}), {},
         "观测数据文件 " + bad + " 第 2 行应为 日期 值 [误差]: 2020-13-01 2"},
        {"ktCommandAddPlotObserved", Pairs({{"PlotID", "P"}, {"CurveID", "o"}, {"PathName", "/nonexistent/obs.txt"}}), {},
         "不能打开观测数据文件 /nonexistent/obs.txt"},
        {"ktCommandAddPlotCurveSet", Pairs({{"PlotID", "P"}, {"CurveID", "s"}, {"ModelID", "{Z*}"}, {"Vector", "FOPR"}}), {},
         "不能找到对象{Z*}"},
        {"ktCommandAddPlotCurveSet", Pairs({{"PlotID", "P"}, {"CurveID", "s"}, {"ModelID", "{R1,R3}"}, {"Vector", "FOPR"}}),
         Pairs({{"ParameterFile", notNumber.c_str()}, {"Parameter", "PERM"}}), "参数文件 " + notNumber + " 第 3 行的参数 PERM 不是数值"},
        {"ktCommandAddPlotCurveSet", Pairs({{"PlotID", "P"}, {"CurveID", "s"}, {"ModelID", "{R1,R2}"}, {"Vector", "FOPR"}}),
         Pairs({{"ParameterFile", table.c_str()}, {"Parameter", "PERM"}}), "参数文件 " + table + " 没有模型 R2 的参数 PERM"},
        {"ktCommandAddPlotCurveSet", Pairs({{"PlotID", "P"}, {"CurveID", "s"}, {"ModelID", "{R1}"}, {"Vector", "FOPR"}}),
         Pairs({{"ParameterFile", "/nonexistent/p.txt"}, {"Parameter", "PERM"}}), "不能打开参数文件 /nonexistent/p.txt"},
        {"ktCommandAddPlotCurveSet", Pairs({{"PlotID", "P"}, {"CurveID", "s"}, {"ModelID", "{R1}"}, {"Vector", "FOPR"}}),
         Pairs({{"ParameterFile", table.c_str()}, {"Parameter", "PORO"}}), "参数文件 " + table + " 没有参数 PORO"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a message left by an earlier failure cannot satisfy the check.
        s.host->loger->messages.clear();
        EXPECT_FALSE(s.Run(c.className, c.ids, c.props)) << c.message;
        // Asks only that the expected error is among those logged; on a mismatch the first error
        // is printed, or an empty text when there was none.
        EXPECT_TRUE(s.host->loger->Has(CLoger::Error, c.message)) << c.message << "\n got: "
                                                                   << (s.Errors().empty() ? "" : s.Errors()[0]);
    }
    // Nothing half made: the failed adds left the plot as it was.
    ASSERT_EQ(s.Plots()[0]["series"].size(), 1u);
}

}  // namespace
