// A store with one box model shown as "Group1" in the viewer "View1", and
// helpers to run the calculator and the new-property command on it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ModelFixture.h"
#include "TestHost.h"
#include "ktSCResult.h"
#include "ktcommand.h"

struct Calc {
    explicit Calc(const BoxModelOptions& options = {4, 3, 2, 3, {}}) {
        model = AddBoxModel(store, "M1", options);
        group = AVS3D::CreateModelGroupObj(model.get(), "Group1");
        group->GetVisObject()->AddToViewer(host.Viewer());
    }

    AUptr<ktPropertyManager> Manager() const { return model->GetPropertyManager(0); }
    int Cells() const { return model->GetGrid()->GetCells(); }

    // The values of a property at a time step (-1: static), as floats.
    std::vector<float> Values(const char* name, int timeStep = ktProperty::nNullTimeStep) const {
        AUptr<ktProperty> p = Manager()->FindProperty(name, timeStep);
        std::vector<float> out;
        if (!p) return out;
        for (int i = 0; i < p->GetDataCount(); ++i)
            out.push_back(p->GetDataType() == ktProperty::IntType ? static_cast<float>(p->GetData().as<int>()[i])
                                                                  : p->GetData().as<float>()[i]);
        return out;
    }

    // The user's special region (kind 3, which the host sets): the cells
    // with the given positions.
    void SelectSpecial(const std::vector<int>& positions) {
        ktSCResult* special = group->GetSCResult(3);
        special->Fill(false);
        for (int p : positions) (*special)[p] = true;
    }

    static ktProp Props(const std::vector<std::pair<const char*, std::string>>& pairs) {
        ktProp list;
        for (const auto& p : pairs) list.AddPair(CString(p.first), CString(p.second));
        return list;
    }

    AUptr<ktCommand> Command(const std::vector<std::pair<const char*, std::string>>& pairs, int scType = 3) {
        ktProp id = Pairs({{"ViewerID", "View1"}, {"ModelGroupObjID", "Group1"}});
        id.AddPair("SCResultType", CString(std::to_string(scType)));
        return MakeCommand("ktCommandPropertyEdit", id, Props(pairs));
    }

    bool Run(const std::vector<std::pair<const char*, std::string>>& pairs, int scType = 3) {
        return Command(pairs, scType)->Execute(false);
    }
    bool Expr(const std::string& text, int scType = 3) { return Run({{"PythonExpression", text}}, scType); }

    std::string Errors() const {
        std::string all;
        for (const std::string& e : host.loger->Errors()) all += e + "\n";
        return all;
    }

    ktModelManager store;
    TestHost host{{"View1"}, &store};
    AUptr<ktModel> model;
    IModelGroupObj* group = nullptr;
};
