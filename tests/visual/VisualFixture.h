// A viewer "View1" showing the box model "M1" as the model display "Grid1",
// with helpers to run visual-object commands and to read the engine's state
// of one object.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "ModelFixture.h"
#include "TestHost.h"
#include "ktcommand.h"

class VisualTest : public ::testing::Test {
protected:
    using PairList = std::initializer_list<std::pair<const char*, const char*>>;

    VisualTest() {
        model = AddBoxModel(store, "M1");
        group = AVS3D::CreateModelGroupObj(model.get(), "Grid1");
        group->GetVisObject()->AddToViewer(host.Viewer());
    }

    // Runs a command on View1 without logging it; ids come after "ViewerID".
    bool Run(const char* className, PairList ids, PairList props = {}) {
        ktProp idList = Pairs({{"ViewerID", "View1"}});
        for (const auto& p : ids) idList.AddPair(CString(p.first), CString(p.second));
        return MakeCommand(className, idList, Pairs(props))->Execute(false);
    }

    IVisObject* Find(const char* name) {
        return host.Viewer()->GetTopObj()->GetVisObjectTree()->FindVisObject(name, true);
    }
    template <class T>
    T* Engine(const char* name) {
        return dynamic_cast<T*>(Find(name));
    }

    // The state JSON of the object of that name, or null when the viewer
    // has none.
    nlohmann::json State(const std::string& name) {
        nlohmann::json scene;
        AVS3D::WriteState(scene);
        return Search(scene["viewers"][0]["topObject"]["objectTree"], name);
    }
    nlohmann::json Settings(const std::string& name) { return State(name)["settings"]; }

    bool LoggedError(const std::string& text) const { return host.loger->Has(CLoger::Error, text); }
    bool LoggedInfo(const std::string& text) const { return host.loger->Has(CLoger::Infomation, text); }

    TestHost host;
    ktModelManager store;
    AUptr<ktModel> model;
    IModelGroupObj* group = nullptr;

private:
    static nlohmann::json Search(const nlohmann::json& object, const std::string& name) {
        for (const auto& child : object["children"]) {
            if (child["name"] == name) return child;
            nlohmann::json found = Search(child, name);
            if (!found.is_null()) return found;
        }
        return nullptr;
    }
};
