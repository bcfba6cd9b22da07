/*
 * Builds small scenes on a test host and checks them through the AVS3D entry points: viewer
 * lookup, model group objects in a viewer's object tree, and the JSON dump of the state. A group
 * starts outside the tree, joins it through AddToViewer and then takes slices as children. Groups
 * share ownership of their model, so the second test follows its lifetime with a weak pointer
 * while the store, the local handle and both groups let go in turn.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ModelFixture.h"
#include "TestHost.h"

TEST(Scene, ViewersByNameAndUniqueNames) {
    TestHost host({"A", "B"});
    EXPECT_EQ(AVS3D::FindViewer("B"), host.Viewer(1));
    EXPECT_EQ(AVS3D::FindViewer("b"), nullptr);
    // A taken name gives null and adds no viewer, so the count below stays at 2.
    EXPECT_EQ(AVS3D::CreateViewer("A"), nullptr);
    EXPECT_EQ(AVS3D::GetViewers().GetSize(), 2);
}

TEST(Scene, ModelGroupObjectsHoldTheirModelAndLiveInTheTree) {
    TestHost host({"View1", "View2"});
    ktModelManager store;
    AUptr<ktModel> model = AddBoxModel(store, "M1");
    IModelGroupObj* group = AVS3D::CreateModelGroupObj(model.get(), "Group1");
    ASSERT_NE(group, nullptr);
    IVisObjectTree* tree = host.Viewer()->GetTopObj()->GetVisObjectTree();
    EXPECT_EQ(tree->FindVisObject("Group1", true), nullptr);
    ASSERT_TRUE(group->GetVisObject()->AddToViewer(host.Viewer()));
    EXPECT_EQ(tree->FindVisObject("Group1", true), group->GetVisObject());

    // Children are found anywhere in the tree; names are unique per viewer.
    ASSERT_NE(group->AddIJKSlice("Slice1"), 0);
    EXPECT_NE(tree->FindVisObject("Slice1", true), nullptr);
    // The slice sits below the group, so a search with the flag off misses it.
    EXPECT_EQ(tree->FindVisObject("Slice1", false), nullptr);
    EXPECT_EQ(group->AddIJKSlice("Slice1"), 0);
    EXPECT_EQ(group->AddIJKSlice("Group1"), 0);
    IModelGroupObj* twin = AVS3D::CreateModelGroupObj(model.get(), "Group1");
    EXPECT_FALSE(twin->GetVisObject()->AddToViewer(host.Viewer()));
    // The refused twin is still usable: its name is free in the second viewer.
    EXPECT_TRUE(twin->GetVisObject()->AddToViewer(host.Viewer(1)));

    // The display keeps the model alive after the store lets it go.
    store.RemoveModel(model);
    std::weak_ptr<ktModel> watch = model.shared();
    model.Release();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(group->GetModel()->GetObjID().str(), "M1");

    // Deleting removes the object with its children and unbinds the editor.
    host.Viewer()->GetObjectEditor(tree->FindVisObject("Slice1", true));
    group->GetVisObject()->Delete();
    EXPECT_EQ(tree->FindVisObject("Group1", true), nullptr);
    EXPECT_EQ(tree->FindVisObject("Slice1", true), nullptr);
    EXPECT_EQ(host.Engine()->ObjectEditor().GetObject(), nullptr);
    // The twin is the last holder of the model, so its deletion must free it.
    twin->GetVisObject()->Delete();
    EXPECT_TRUE(watch.expired());
}

TEST(Scene, StateJsonShowsViewersAndObjects) {
    TestHost host;
    ktModelManager store;
    AUptr<ktModel> model = AddBoxModel(store, "M1", {3, 2, 2, 2, {0}});
    IModelGroupObj* group = AVS3D::CreateModelGroupObj(model.get(), "Group1");
    group->GetVisObject()->AddToViewer(host.Viewer());
    host.Viewer()->GetCamera()->SetPerspective(true, 45.0f);
    nlohmann::json state;
    AVS3D::WriteState(state);
    const auto& viewer = state["viewers"][0];
    EXPECT_EQ(viewer["name"], "View1");
    EXPECT_EQ(viewer["camera"]["perspective"], true);
    const auto& object = viewer["topObject"]["objectTree"]["children"][0];
    EXPECT_EQ(object["name"], "Group1");
    EXPECT_EQ(object["kind"], "ModelGroup");
    EXPECT_EQ(object["settings"]["model"], "M1");
    // One less than the 3 * 2 * 2 = 12 positions of the box.
    EXPECT_EQ(model->GetGrid()->GetCells(), 11);
}
