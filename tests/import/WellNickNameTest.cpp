/*
 * Sets well nicknames with ktCommandSetWellNickName and reads them back through the well manager.
 * Well names arrive in the ID pair WellNameID and nicknames in the property pair WellNickName,
 * both as brace lists matched by position. A well without a nickname answers with its own name, so
 * the tests recognise "nothing set" by getting P1 back for P1.
 */
#include "ImportTestSupport.h"

using namespace importtest;

namespace {

class WellNickName : public ImportTest {
protected:
    void SetUp() override {
        WriteInit(File("BOX.INIT"), FullBoxInit(1, 1, 1));
        ASSERT_TRUE(Run("ktCommandImportGridInit", GridInitIDs(File("BOX.INIT"))));
        wells = store.Find("M")->FindWellManager("M_WELL");
        ClearMessages();
    }
    // The defaults name existing objects, so a test can replace one ID and leave the others valid.
    static ktProp IDs(const char* names, const char* model = "M", const char* wellManager = "M_WELL") {
        return Pairs({{"ModelID", model}, {"WellManagerID", wellManager}, {"WellNameID", names}});
    }
    std::string Nick(const char* well) const { return wells->GetWellNickName(well).str(); }

    AUptr<ktWellManager> wells;
};

}  // namespace

TEST_F(WellNickName, NicknamesFollowTheWellNamesInOrder) {
    // A nickname list counts only if it has at least as many entries as there are well names. In
    // the last row P2 takes X and P1 takes the entry holding one space, which is stored as an
    // empty string and hides the name P1.
    const struct {
        const char* names;
        std::vector<const char*> nickPairs;
        std::string p1, p2;
    } cases[] = {
        {"{P1,P2}", {"{North,South,East}"}, "North", "South"},  // extra entries ignored
        {"{P1,P2}", {"{North}"}, "P1", "P2"},                   // too short: nothing set
        {"{P1,P2}", {"{A,B}", "{C,D}"}, "C", "D"},               // later pairs win
        {"{P1,P2}", {"{A,B}", "{C}"}, "A", "B"},                 // a short later pair changes nothing
        {"{}", {"{A,B}"}, "P1", "P2"},                           // no names: nothing set
        {"{P1,P2}", {}, "P1", "P2"},                             // no nicknames at all
        {"{P2}", {"{}"}, "P1", "P2"},
        {"{P2,P1}", {"{X, }"}, "", "X"},                         // an empty nickname is stored
    };
    for (const auto& c : cases) {
        // A fresh model, so that no nickname of an earlier case is left.
        ASSERT_TRUE(Run("ktCommandImportGridInit", GridInitIDs(File("BOX.INIT"))));
        // The import has put a new model under M, so the handle from the previous round would show
        // the old nicknames.
        wells = store.Find("M")->FindWellManager("M_WELL");
        ktProp prop;
        for (const char* value : c.nickPairs) prop.AddPair("WellNickName", value);
        // Added last and long enough to apply: if the pair's name were not checked, Y and Z would
        // replace the expected nicknames.
        prop.AddPair("Other", "{Y,Z}");
        ClearMessages();
        ASSERT_TRUE(Run("ktCommandSetWellNickName", IDs(c.names), prop)) << c.names;
        // A list that is too short is no error; the command reports success as usual.
        EXPECT_EQ(Errors(), std::vector<std::string>{});
        EXPECT_EQ(Infos(), std::vector<std::string>{"设置 M_WELL 井名 成功"});
        EXPECT_EQ(Nick("P1"), c.p1) << c.names;
        EXPECT_EQ(Nick("P2"), c.p2) << c.names;
    }
}

TEST_F(WellNickName, AnyNameGetsANicknameAndKeysAreCaseSensitive) {
    ktProp prop = Pairs({{"WellNickName", "{Ghost,Lower}"}});
    ASSERT_TRUE(Run("ktCommandSetWellNickName", IDs("{NOT_A_WELL,p1}"), prop));
    EXPECT_EQ(Nick("NOT_A_WELL"), "Ghost");
    EXPECT_EQ(Nick("p1"), "Lower");
    // The nickname for p1 must not reach P1.
    EXPECT_EQ(Nick("P1"), "P1");
}

TEST_F(WellNickName, Refusals) {
    const ktProp prop = Pairs({{"WellNickName", "{A}"}});
    // Three rows leave out one ID each, and two name an object that cannot be used. The nickname
    // list is valid throughout, so the refusal comes from the IDs.
    const struct {
        ktProp id;
        std::string error;
    } cases[] = {
        {Pairs({{"WellManagerID", "M_WELL"}, {"WellNameID", "{P1}"}}), "获取命令ktCommandSetWellNickName的ID参数 ModelID 失败"},
        {Pairs({{"ModelID", "M"}, {"WellNameID", "{P1}"}}), "获取命令ktCommandSetWellNickName的ID参数 WellManagerID 失败"},
        {Pairs({{"ModelID", "M"}, {"WellManagerID", "M_WELL"}}), "获取命令ktCommandSetWellNickName的ID参数 WellNameID 失败"},
        {IDs("{P1}", "X"), "不能找到对象X"},
        {IDs("{P1}", "M", "M_PROP"), "不能找到对象M_PROP"},
    };
    for (const auto& c : cases) {
        ClearMessages();
        EXPECT_FALSE(Run("ktCommandSetWellNickName", c.id, prop)) << c.error;
        EXPECT_EQ(Errors(), std::vector<std::string>{c.error});
        // Still its own name, so the refused command has stored nothing.
        EXPECT_EQ(Nick("P1"), "P1");
    }
}

TEST_F(WellNickName, MessagesGoThroughTheViewersLogger) {
    auto* viewerLoger = new RecordingLoger;
    AfxSetLoger(host.Viewer(), AUptr<CLoger>(viewerLoger));
    // One failure and one success, so that both the error and the info message are checked on the
    // viewer's logger.
    EXPECT_FALSE(Run("ktCommandSetWellNickName", IDs("{P1}", "X"), Pairs({{"WellNickName", "{A}"}})));
    ASSERT_TRUE(Run("ktCommandSetWellNickName", IDs("{P1}"), Pairs({{"WellNickName", "{A}"}})));
    EXPECT_EQ(viewerLoger->Errors(), std::vector<std::string>{"不能找到对象X"});
    EXPECT_EQ(viewerLoger->Infos(), std::vector<std::string>{"设置 M_WELL 井名 成功"});
    EXPECT_TRUE(host.loger->messages.empty());
}

TEST_F(WellNickName, WithoutActiveViewViewerOrStoreTheCommandFails) {
    const ktProp prop = Pairs({{"WellNickName", "{A}"}});
    ExpectRefusedWithoutStore("ktCommandSetWellNickName", IDs("{P1}"), prop);
    // The store is present and just the viewer is missing, which has a message of its own.
    TestView noViewer(nullptr, &store);
    AfxFunctions::SetActiveView(&noViewer);
    ClearMessages();
    EXPECT_FALSE(Run("ktCommandSetWellNickName", IDs("{P1}"), prop));
    EXPECT_EQ(Errors(), std::vector<std::string>{"活动视图没有三维视图，命令ktCommandSetWellNickName无法执行"});
    // Reactivates the host's view while noViewer still exists.
    host.Activate(0);
    EXPECT_EQ(Nick("P1"), "P1");
}
