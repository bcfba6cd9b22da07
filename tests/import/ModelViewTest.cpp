/*
 * Runs the commands that put a model into a viewer and that remove a model, and checks what they
 * leave behind. The fixture first imports models A and B into one store, which both viewers share.
 * Add and Remove then build the ID lists and run the commands, and the tests look at the store, at
 * the viewers' object trees and at the recorded messages and progress events. Messages and events
 * pile up from command to command, so a test clears them before the command whose output it
 * compares.
 */
#include <nlohmann/json.hpp>

#include "ImportTestSupport.h"

using namespace importtest;

namespace {

// Two viewers; models "A" and "B" in the store.
class ModelView : public ImportTest {
protected:
    ModelView() : ImportTest({"View1", "View2"}) {}
    // The two models come from real imports, so a failing import shows here and not in a later
    // check. ClearMessages drops the import messages; progress events are a separate list, which
    // tests clear with ClearProgress.
    void SetUp() override {
        WriteInit(File("A.INIT"), FullBoxInit(2, 2, 1));
        WriteInit(File("B.INIT"), FullBoxInit(1, 1, 1));
        ASSERT_TRUE(Run("ktCommandImportGridInit", GridInitIDs(File("A.INIT"), "A")));
        ASSERT_TRUE(Run("ktCommandImportGridInit", GridInitIDs(File("B.INIT"), "B")));
        ClearMessages();
    }
    // `name` becomes the ID of the display object and is independent of the model's ID, so one
    // model can be added under several names.
    bool Add(const char* viewer, const char* model, const char* name) {
        return Run("ktCommandAddModelToView",
                   Pairs({{"ViewerID", viewer}, {"ModelID", model}, {"ModelGroupObjID", name}}));
    }
    bool Remove(const char* model) { return Run("ktCommandRemoveModel", Pairs({{"ModelID", model}})); }
    // The model shown by the model-group object of that name, or null.
    ktModel* Shown(size_t viewer, const char* name) {
        // Null has three causes: no object of that name, an object that is no model group, or a
        // group without a model. To tell whether an object exists at all, call FindVisObject
        // directly.
        IVisObject* object = host.Viewer(viewer)->GetTopObj()->GetVisObjectTree()->FindVisObject(name, true);
        auto* group = object ? dynamic_cast<IModelGroupObj*>(object->GetInterface("IModelGroupObj")) : nullptr;
        return group ? group->GetModel() : nullptr;
    }
    size_t Objects(size_t viewer) { return host.Engine(viewer)->Top().Tree().GetChildren().size(); }
    // Reads the count from the state that AVS3D writes as JSON. If the key were absent, operator[]
    // would insert a null and get<int>() would throw, so a missing entry cannot pass for 0.
    int Detached() {
        nlohmann::json state;
        AVS3D::WriteState(state);
        return state["detachedObjects"].get<int>();
    }
    void ClearProgress() { host.progresser->events.clear(); }
};

}  // namespace

TEST_F(ModelView, AddPutsAModelGroupObjectIntoTheViewer) {
    ClearProgress();
    ASSERT_TRUE(Add("View2", "A", "ShowA"));
    // Index 1 is View2. The pointers are compared, so the viewer must show the store's own model
    // and not a copy.
    EXPECT_EQ(Shown(1, "ShowA"), store.Find("A").get());
    EXPECT_EQ(Objects(0), 0u);
    EXPECT_EQ(Infos(), std::vector<std::string>{"添加模型 A 到视图 View2 成功"});
    EXPECT_EQ(host.progresser->events, (std::vector<std::string>{"begin:添加模型到视图 开始",
                                                                 "report:添加模型到视图 进行中...:0",
                                                                 "end:添加模型到视图 结束"}));
    // Another name shows the same model a second time.
    ASSERT_TRUE(Add("View2", "A", "ShowA2"));
    EXPECT_EQ(Shown(1, "ShowA2"), store.Find("A").get());
    EXPECT_EQ(Objects(1), 2u);
    EXPECT_EQ(Detached(), 0);
}

TEST_F(ModelView, AddRefusalsLeaveTheViewerUnchanged) {
    // The starting state for every case below: View1 holds exactly one object, G, showing A.
    ASSERT_TRUE(Add("View1", "A", "G"));
    ClearMessages();
    const struct {
        ktProp id;
        std::string error;
        // Tells whether the refusal comes after the progress report has begun. A missing parameter
        // or an unknown viewer is refused before that, an unknown model or a taken name after it.
        bool progress;
    } cases[] = {
        {Pairs({{"ViewerID", "View1"}, {"ModelGroupObjID", "H"}}), "获取命令ktCommandAddModelToView的ID参数 ModelID 失败",
         false},
        {Pairs({{"ViewerID", "View1"}, {"ModelID", "A"}}), "获取命令ktCommandAddModelToView的ID参数 ModelGroupObjID 失败",
         false},
        {Pairs({{"ModelID", "A"}, {"ModelGroupObjID", "H"}}), "获取命令ktCommandAddModelToView的ID参数 ViewerID 失败",
         false},
        {Pairs({{"ViewerID", "View9"}, {"ModelID", "A"}, {"ModelGroupObjID", "H"}}), "不能找到对象 View9", false},
        {Pairs({{"ViewerID", "View1"}, {"ModelID", "Z"}, {"ModelGroupObjID", "H"}}), "不能找到对象 Z", true},
        // A name the viewer already has, for the same or another model: the message names it.
        {Pairs({{"ViewerID", "View1"}, {"ModelID", "A"}, {"ModelGroupObjID", "G"}}),
         "创建模型显示对象 失败：视图 View1 中已有名为 G 的对象", true},
        {Pairs({{"ViewerID", "View1"}, {"ModelID", "B"}, {"ModelGroupObjID", "G"}}),
         "创建模型显示对象 失败：视图 View1 中已有名为 G 的对象", true},
    };
    for (const auto& c : cases) {
        ClearMessages();
        ClearProgress();
        EXPECT_FALSE(Run("ktCommandAddModelToView", c.id)) << c.error;
        EXPECT_EQ(Errors(), std::vector<std::string>{c.error});
        EXPECT_EQ(Objects(0), 1u) << c.error;
        // Matters most for the last case, which asks for B under the name G: the existing display
        // must keep showing A.
        EXPECT_EQ(Shown(0, "G"), store.Find("A").get()) << c.error;
        // A refused add must not leave a display object behind outside the viewer's tree.
        EXPECT_EQ(Detached(), 0) << c.error;
        // Once begun, the progress report is always ended.
        if (c.progress) {
            ASSERT_FALSE(host.progresser->events.empty());
            EXPECT_EQ(host.progresser->events.back(), "end:添加模型到视图 结束");
        } else {
            EXPECT_TRUE(host.progresser->events.empty());
        }
    }
    EXPECT_EQ(Objects(1), 0u);
}

TEST_F(ModelView, RemoveTakesTheModelsObjectsOutOfEveryViewerThenOutOfTheStore) {
    ASSERT_TRUE(Add("View1", "A", "A"));
    ASSERT_TRUE(Add("View2", "A", "A"));
    ASSERT_TRUE(Add("View2", "A", "OtherName"));
    ASSERT_TRUE(Add("View1", "B", "B"));
    // Fetched before the removal, since Find("A") is empty afterwards and the check on "OtherName"
    // still needs the pointer.
    AUptr<ktModel> a = store.Find("A");
    ClearMessages();
    ClearProgress();
    ASSERT_TRUE(Remove("A"));
    EXPECT_TRUE(store.Find("A").IsEmpty());
    EXPECT_EQ(store.GetModelCount(), 1);
    EXPECT_EQ(Shown(0, "A"), nullptr);
    EXPECT_EQ(Shown(1, "A"), nullptr);
    // An object added under another name stays, and keeps its model alive.
    EXPECT_EQ(Shown(1, "OtherName"), a.get());
    EXPECT_EQ(Shown(0, "B"), store.Find("B").get());
    EXPECT_EQ(Infos(), std::vector<std::string>{"删除模型 A 成功"});
    EXPECT_EQ(host.progresser->events, (std::vector<std::string>{"begin:从视图中移除添加模型 开始",
                                                                 "report:从视图中移除添加模型 进行中...:0",
                                                                 "end:就绪"}));
}

TEST_F(ModelView, RemoveLeavesObjectsThatOnlyShareTheModelsName) {
    // A plain visual object and a display of another model, both named "A".
    ASSERT_TRUE(host.Engine(0)->Top().Tree().AddChild(std::make_unique<CVisObject>("note", "A")));
    ASSERT_TRUE(Add("View2", "B", "A"));
    ASSERT_TRUE(Remove("A"));
    EXPECT_TRUE(store.Find("A").IsEmpty());
    // Shown would return null for this object whether or not it was still there, so the tree is
    // searched instead.
    EXPECT_NE(host.Viewer(0)->GetTopObj()->GetVisObjectTree()->FindVisObject("A", true), nullptr);
    EXPECT_EQ(Shown(1, "A"), store.Find("B").get());
}

TEST_F(ModelView, RemoveOfAModelShownNowhereOnlyEmptiesTheStore) {
    ASSERT_TRUE(Remove("B"));
    EXPECT_EQ(store.GetModelCount(), 1);
    // A model without any display is still a success with the usual message; A is the one left in
    // the store.
    EXPECT_EQ(Infos(), std::vector<std::string>{"删除模型 B 成功"});
}

TEST_F(ModelView, RemoveRefusals) {
    ClearProgress();
    EXPECT_FALSE(Remove("Z"));
    EXPECT_EQ(Errors(), std::vector<std::string>{"不能找到对象 Z"});
    // The unknown model is noticed after the report has begun: there is no progress step, but the
    // end event still comes.
    EXPECT_EQ(host.progresser->events, (std::vector<std::string>{"begin:从视图中移除添加模型 开始", "end:就绪"}));
    ClearMessages();
    // The key is "Model" instead of "ModelID", so the ID parameter counts as missing although a
    // value is given.
    EXPECT_FALSE(Run("ktCommandRemoveModel", Pairs({{"Model", "A"}})));
    EXPECT_EQ(Errors(), std::vector<std::string>{"获取命令ktCommandRemoveModel的ID参数 ModelID 失败"});
    EXPECT_EQ(store.GetModelCount(), 2);
}

TEST_F(ModelView, WithoutActiveViewOrStoreBothCommandsFail) {
    // The ID lists are complete, so the lack of a view or store is the one reason left for a
    // refusal. The helper reattaches the store each time, which lets the second call start from
    // the same state.
    ExpectRefusedWithoutStore("ktCommandAddModelToView",
                              Pairs({{"ViewerID", "View1"}, {"ModelID", "A"}, {"ModelGroupObjID", "G"}}));
    ExpectRefusedWithoutStore("ktCommandRemoveModel", Pairs({{"ModelID", "A"}}));
    EXPECT_EQ(Objects(0), 0u);
    EXPECT_EQ(store.GetModelCount(), 2);
}
