/*
 * Checks the machinery around commands rather than what any real command does: creation by
 * registered name, the viewer lookup and freeze around the work, logging of executed commands, the
 * adapter lookup per viewer, and two scope helpers. Outside the registry test, each test builds a
 * TestHost first and looks up viewers, engines and log files through it. ProbeCommand stands in
 * for a real command: the frame calls its OnExecute, which notes the viewer it got and returns a
 * result the test chose. The active-master-view and test-mode switches are static on ktCommand, so
 * they apply to every command run after them, not to one object.
 */
#include <gtest/gtest.h>

#include "TestHost.h"
#include "ktcommand.h"

namespace {

// A viewer command whose work the test controls.
class ProbeCommand : public ktCommandViewer {
public:
    typedef ktCommandViewer::ktSettingsParam ktParam;
    explicit ProbeCommand(const ktParam& param, bool result) : ktCommandViewer(param), m_Param(param), m_result(result) {}
    CString GetClassName() const override { return "ProbeCommand"; }
    // The getter is const but must return a mutable pointer, hence the cast. It points into this
    // object's own m_Param, so it is valid only while the command lives.
    ktProp* GetID() const override { return const_cast<ktProp*>(&m_Param.idList); }
    ktProp* GetProp() const override { return const_cast<ktProp*>(&m_Param.propList); }
    bool OnExecute(IViewer* viewer) override {
        seen = viewer;
        // Sampled here because the frame restores the viewer's state before ExecuteCmd returns, so
        // a check after the call could not see it.
        frozenDuringWork = viewer->IsFrozen();
        return m_result;
    }
    // Stays null until OnExecute runs, which lets a test tell work that failed from work that was
    // never reached.
    IViewer* seen = nullptr;
    bool frozenDuringWork = false;

private:
    ktParam m_Param;
    bool m_result;
};

ProbeCommand Probe(const char* viewer, bool result = true) {
    return ProbeCommand(ProbeCommand::ktParam(Pairs({{"ViewerID", viewer}}), ktProp()), result);
}

// Must match the registry name for name, though order does not matter. Registering a new command
// without adding it here fails the registry test.
const char* const kAllCommands[] = {
    "ktCommandAddIJKSliceSC", "ktCommandAddIsosurface", "ktCommandAddIsovolume", "ktCommandAddModelToView",
    "ktCommandAddRSlice", "ktCommandAddTitle", "ktCommandAddWellSC", "ktCommandCreateDifferenceProperty",
    "ktCommandCreateNewProperty",
    "ktCommandDeleteVisObject", "ktCommandFontSet", "ktCommandFreezeViewer", "ktCommandImportEnsemble",
    "ktCommandImportGridInit",
    "ktCommandImportRecurWell", "ktCommandImportTestWell", "ktCommandIsosurfaceSet", "ktCommandIsovolumeSet",
    "ktCommandLegendSet", "ktCommandModelGroupObjSet", "ktCommandNormalize", "ktCommandNormalizeCenter",
    "ktCommandPropertyEdit", "ktCommandRemoveModel", "ktCommandRotateScale", "ktCommandSelectProperty",
    "ktCommandSetBackground", "ktCommandSetIJKSliceSC", "ktCommandSetRSlice", "ktCommandSetWellNickName",
    "ktCommandShowAxis3D", "ktCommandShowLegend", "ktCommandSingleWellProfileSet", "ktCommandThresholdSet",
    "ktCommandViewerSet", "ktCommandVisObjSet", "ktCommandWellGroupObjSet", "ktCommandWellGroupSCSet",
    "ktCommandWellProfileCalcSet", "ktCommandWellProfileSet",
    // beyond the original set: fault faces, plots
    "ktCommandAddFaultFaces",
    "ktCommandAddPlot", "ktCommandAddPlotCurve", "ktCommandAddPlotCurveSet", "ktCommandAddPlotObserved",
    "ktCommandPlotAxisSet", "ktCommandPlotCurveSet", "ktCommandPlotCursorSet", "ktCommandPlotSet",
    "ktCommandRemovePlot", "ktCommandRemovePlotCurve",
    // the viewer of the active view
    "ktCommandSetActiveViewer",
};

}  // namespace

TEST(Registry, EveryRegisteredNameCreatesItsCommand) {
    CStringArray names = ktCommand::GetRegisteredClassNames();
    // The count catches a listed command that is no longer registered; the lookup in the loop
    // catches a registered name that is not listed.
    EXPECT_EQ(names.GetSize(), static_cast<int>(std::size(kAllCommands)));
    ktProp id = Pairs({{"ViewerID", "View1"}});
    ktProp prop = Pairs({{"A", "1"}});
    for (const CString& name : names) {
        // Every registered name is one of the system's command classes.
        EXPECT_NE(std::find_if(std::begin(kAllCommands), std::end(kAllCommands),
                               [&](const char* known) { return name == known; }),
                  std::end(kAllCommands))
            << name;
        AUptr<ktCommand> command = ktCommand::CreateCommand(name, id, prop);
        // Fatal on purpose: the checks that follow dereference the command.
        ASSERT_FALSE(command.IsEmpty()) << name;
        EXPECT_EQ(command->GetClassName(), name);
        // The created command shares the pair objects of the given lists.
        EXPECT_EQ(command->GetID()->GetPair(0, true), id.GetPair(0, true)) << name;
        EXPECT_EQ(command->GetProp()->GetPair(0, true), prop.GetPair(0, true)) << name;
    }
    // Names match case-sensitively, and the base class's own name creates nothing.
    EXPECT_TRUE(ktCommand::CreateCommand("ktcommandviewerset", id, prop).IsEmpty());
    EXPECT_TRUE(ktCommand::CreateCommand("ktCommand", id, prop).IsEmpty());
}

TEST(ViewerCommandFrame, FindsViewerFreezesAndRestores) {
    // The order of names sets the index: Viewer(0) is View1, which starts as the active view, and
    // Viewer(1) is View2.
    TestHost host({"View1", "View2"});
    ProbeCommand probe = Probe("View2");
    EXPECT_TRUE(probe.ExecuteCmd());
    EXPECT_EQ(probe.seen, host.Viewer(1));
    EXPECT_TRUE(probe.frozenDuringWork);
    EXPECT_FALSE(host.Viewer(1)->IsFrozen());
    EXPECT_EQ(host.Engine(1)->GetRefreshCount(), 1);

    // A frozen viewer stays frozen, and is refreshed even when the work fails.
    host.Viewer(1)->Freeze(true);
    ProbeCommand failing = Probe("View2", false);
    EXPECT_FALSE(failing.ExecuteCmd());
    EXPECT_TRUE(host.Viewer(1)->IsFrozen());
    // The count accumulates: one refresh from the successful probe plus one from the failing one.
    EXPECT_EQ(host.Engine(1)->GetRefreshCount(), 2);

    // With the active-master-view switch on, the active view's viewer is used.
    ktCommand::ExecuteOnActiveMasterView(true);
    ProbeCommand onActive = Probe("View2");
    EXPECT_TRUE(onActive.ExecuteCmd());
    // The ID still says View2, yet the work receives View1's viewer.
    EXPECT_EQ(onActive.seen, host.Viewer(0));
}

TEST(ViewerCommandFrame, MissingOrUnknownViewer) {
    TestHost host;
    // ViewerID is required in both modes, even where the active view would supply the viewer.
    for (bool activeMaster : {false, true}) {
        ktCommand::ExecuteOnActiveMasterView(activeMaster);
        ProbeCommand noId(ProbeCommand::ktParam(ktProp(), ktProp()), true);
        EXPECT_FALSE(noId.ExecuteCmd());
        EXPECT_TRUE(host.loger->Has(CLoger::Error, "获取命令ProbeCommand的ID参数 ViewerID 失败"));
        EXPECT_EQ(noId.seen, nullptr);
    }
    // The loop's last pass left the switch on, and then the active view would be used instead of
    // the unknown name.
    ktCommand::ExecuteOnActiveMasterView(false);
    ProbeCommand unknown = Probe("Nowhere");
    EXPECT_FALSE(unknown.ExecuteCmd());
    EXPECT_TRUE(host.loger->Has(CLoger::Error, "不能找到对象 Nowhere"));
}

TEST(Execute, LogsOnlySuccessfulCommandsToTheActiveViewersLog) {
    TestHost host({"View1", "View2"});
    ProbeCommand ok = Probe("View2");
    EXPECT_TRUE(ok.Execute(false));
    EXPECT_FALSE(std::filesystem::exists(host.LogFile("View1")));

    EXPECT_TRUE(ok.Execute(true));
    ProbeCommand failing = Probe("View1", false);
    EXPECT_FALSE(failing.Execute(true));
    // The command acted on View2 but goes to the active view's (View1's) log.
    AUptr<CRecordSet> records = host.ReadLog(host.LogFile("View1"));
    ASSERT_FALSE(records.IsEmpty());
    // Of the three runs, one had logging off and one failed, leaving a single record.
    EXPECT_EQ(records->GetRecordSize(), 1);
    EXPECT_FALSE(std::filesystem::exists(host.LogFile("View2")));
}

// Execute's result covers the log write as well as the work; the recorded viewer shows the work
// did run. Logging is made to fail in two ways: an empty adapter, then one opened on a file this
// test never creates.
TEST(Execute, CommandThatRanButCouldNotBeLoggedReportsFalse) {
    TestHost host;
    AfxSetAdapter(host.Viewer(), AUptr<CXMLAdapter>());
    ProbeCommand ok = Probe("View1");
    EXPECT_FALSE(ok.Execute(true));
    EXPECT_EQ(ok.seen, host.Viewer());

    AfxSetAdapter(host.Viewer(), AUptr<CXMLAdapter>(new CXMLAdapter(CXMLAdapter::MODE_OPEN,
                                                                   CString(host.dir.File("missing.xml")))));
    EXPECT_FALSE(ok.Execute(true));
}

TEST(Execute, TestModeWritesBeforeRunningEvenOnFailure) {
    TestHost host;
    std::string testLog = host.dir.File("TestModeLog.ktcmd");
    ktCommand::SetTestModeLogFile(CString(testLog));
    ktCommand::EnableTestMode(true);
    ProbeCommand failing = Probe("View1", false);
    EXPECT_FALSE(failing.Execute(true));
    ProbeCommand ok = Probe("View1");
    EXPECT_TRUE(ok.Execute(true));
    EXPECT_TRUE(ok.Execute(false));
    // Switched off before the fatal check below, which could leave the test early with test mode
    // still on for later tests.
    ktCommand::EnableTestMode(false);

    AUptr<CRecordSet> records = host.ReadLog(testLog);
    ASSERT_FALSE(records.IsEmpty());
    // The failing run and the successful one are both recorded, while Execute(false) adds nothing.
    // The viewer's own log is not written in this mode.
    EXPECT_EQ(records->GetRecordSize(), 2);
    EXPECT_FALSE(std::filesystem::exists(host.LogFile("View1")));
}

TEST(AdapterRegistry, SetReturnsPreviousAndGetFindsCurrent) {
    TestHost host({"View1", "View2"});
    IViewer* viewer = host.Viewer(1);
    AUptr<CXMLAdapter> a(new CXMLAdapter), b(new CXMLAdapter);
    AfxSetAdapter(viewer, a);
    // One call checks both halves: it hands back a and leaves b installed for the next line.
    EXPECT_EQ(AfxSetAdapter(viewer, b), a);
    EXPECT_EQ(AfxGetAdapter(viewer), b);
    IViewer* stranger = AVS3D::CreateViewer("NeverRegistered");
    EXPECT_TRUE(AfxGetAdapter(stranger).IsEmpty());
    // Without an argument, AfxGetAdapter goes by the active view, so with none set it returns an
    // empty pointer.
    AfxFunctions::SetActiveView(nullptr);
    EXPECT_TRUE(AfxGetAdapter().IsEmpty());
}

TEST(Helpers, ProgresserHelperBracketsAndLogerSetHelperRestores) {
    TestHost host;
    {
        // The constructor reports the beginning and the destructor the end, so the inner braces
        // must close before the events are compared.
        ProgresserHelper helper(AfxGetProgresser(), "begin", "end");
        AfxGetProgresser()->Reporting("mid", 50);
    }
    EXPECT_EQ(host.progresser->events, (std::vector<std::string>{"begin:begin", "report:mid:50", "end:end"}));

    AUptr<CLoger> mine(new RecordingLoger);
    AUptr<CLoger> before = AfxGetLoger(host.Viewer());
    {
        // The replacement lasts only for this scope; the destructor puts back the logger captured
        // in before.
        LogerSetHelper helper(host.Viewer(), mine);
        EXPECT_EQ(AfxGetLoger(host.Viewer()), mine);
    }
    EXPECT_EQ(AfxGetLoger(host.Viewer()), before);
    EXPECT_EQ(AfxFunctions::GetMasterViewerNameofActiveView().str(), "View1");
}
