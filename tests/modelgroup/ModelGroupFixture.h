// A host with a model store and small box models shown in "View1", for the
// model-group commands and the engine state behind them.
//
// The default model is 3 x 2 x 2 with the natural cell 0 inactive, so cell
// position p holds the natural index p + 1 (i = (p+1) % 3, j = (p+1)/3 % 2,
// k = (p+1) / 6). PORO is 0.1 + 0.01 p, SATNUM k + 1, and at recurrent step s
// (dated 2020-s-01) PRESSURE is 100 s + p and SWAT 0.1 s.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModelFixture.h"
#include "TestHost.h"
#include "ktcommand.h"
#include "razu.h"

namespace mgtest {

using Texts = std::initializer_list<std::pair<const char*, const char*>>;

inline BoxModelOptions SmallBox(int steps) {
    BoxModelOptions o;
    o.nx = 3;
    o.ny = 2;
    o.nz = 2;
    o.recurrentSteps = steps;
    o.inactiveNatural = {0};
    return o;
}

class ModelGroupTest : public ::testing::Test {
protected:
    ModelGroupTest() : host({"View1"}, &store), viewerLoger(new RecordingLoger) {
        AfxSetLoger(host.Viewer(), AUptr<CLoger>(viewerLoger));
    }

    // Adds a box model to the store and shows it in View1 under `name`.
    CModelGroupObj* Show(const char* modelID, const BoxModelOptions& options, const char* name) {
        AUptr<ktModel> model = AddBoxModel(store, modelID, options);
        IModelGroupObj* group = AVS3D::CreateModelGroupObj(model.get(), name);
        EXPECT_TRUE(group && group->GetVisObject()->AddToViewer(host.Viewer()));
        return dynamic_cast<CModelGroupObj*>(group);
    }

    // Runs a command on View1: "ViewerID" first, then the given pairs.
    bool Run(const char* className, Texts id, Texts prop = {}) {
        ktProp idList = Pairs({{"ViewerID", "View1"}});
        for (const auto& p : id) idList.AddPair(CString(p.first), CString(p.second));
        AUptr<ktCommand> command = MakeCommand(className, idList, Pairs(prop));
        EXPECT_FALSE(command.IsEmpty()) << className;
        return command && command->Execute(false);
    }

    static std::vector<bool> Flags(IModelGroupObj* group, int kind) {
        ktSCResult* result = group->GetSCResult(kind);
        if (!result) return {};
        return std::vector<bool>(result->GetData(), result->GetData() + result->GetNCells());
    }
    // Flags from the positions listed, for `cells` cells.
    static std::vector<bool> Positions(std::initializer_list<int> selected, int cells = 11) {
        std::vector<bool> flags(static_cast<size_t>(cells), false);
        for (int p : selected) flags[static_cast<size_t>(p)] = true;
        return flags;
    }

    std::vector<std::string> DefaultErrors() const { return host.loger->Errors(); }
    std::vector<std::string> ViewerErrors() const { return viewerLoger->Errors(); }
    std::vector<std::string> ViewerWarnings() const { return viewerLoger->Warnings(); }
    void ClearMessages() {
        host.loger->messages.clear();
        viewerLoger->messages.clear();
    }

    ktModelManager store;
    TestHost host;
    // Owned by the handle installed as View1's logger.
    RecordingLoger* viewerLoger;
};

}  // namespace mgtest
