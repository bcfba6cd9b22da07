/*
 * Holds the scene in one process-wide engine that owns the viewers, the plots and the objects not
 * yet placed in a viewer. Callers get raw pointers, which stay good only while the engine, or
 * whoever takes an object over, keeps the owner. A new model group object waits in the detached
 * list until TakeDetached hands its ownership on or ReleaseDetached destroys it. Nothing here
 * locks, so calls that change the engine must not overlap.
 */
#include "AVS3D.h"

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "ModelGroupObj.h"
#include "PlotObj.h"
#include "Viewer.h"
#include "ktModel.h"

namespace {

// viewerList mirrors viewers as plain pointers so that GetViewers can return a reference without
// building a list. Whatever changes viewers must call RebuildList afterwards, or the list keeps
// pointers to destroyed viewers.
struct Engine {
    std::vector<std::unique_ptr<CViewer>> viewers;
    CArray<IViewer*> viewerList;
    std::vector<std::unique_ptr<CVisObject>> detached;
    std::vector<std::unique_ptr<CPlot>> plots;

    void RebuildList() {
        viewerList.RemoveAll();
        for (auto& v : viewers) viewerList.Add(v.get());
    }
};

Engine& TheEngine() {
    static Engine engine;
    return engine;
}

}  // namespace

IViewer* AVS3D::FindViewer(const CString& name) {
    for (auto& v : TheEngine().viewers)
        if (v->GetName() == name) return v.get();
    return nullptr;
}

const CArray<IViewer*>& AVS3D::GetViewers() { return TheEngine().viewerList; }

IViewer* AVS3D::CreateViewer(const CString& name) {
    if (FindViewer(name)) return nullptr;
    Engine& engine = TheEngine();
    engine.viewers.push_back(std::make_unique<CViewer>(name));
    engine.RebuildList();
    return engine.viewers.back().get();
}

IModelGroupObj* AVS3D::CreateModelGroupObj(ktModel* model, const CString& name) {
    if (!model) return nullptr;
    // Locking the weak pointer joins the ownership the model already has. It comes back empty for
    // a model no shared pointer owns, and the call then gives up.
    AUptr<ktModel> handle(std::dynamic_pointer_cast<ktModel>(model->weak_from_this().lock()));
    if (handle.IsEmpty()) return nullptr;
    auto object = std::make_unique<CModelGroupObj>(handle, name);
    // The pointer is taken first because the move below leaves the unique_ptr empty.
    CModelGroupObj* created = object.get();
    KeepDetached(std::move(object));
    return created;
}

void AVS3D::DestroyViewer(IViewer* viewer) {
    Engine& engine = TheEngine();
    auto it = std::find_if(engine.viewers.begin(), engine.viewers.end(),
                           [viewer](const std::unique_ptr<CViewer>& v) { return v.get() == viewer; });
    if (it == engine.viewers.end()) return;
    engine.viewers.erase(it);
    engine.RebuildList();
}

// Clears the whole scene, detached objects and plots included, so pointers handed out earlier for
// any of these are dead afterwards.
void AVS3D::DestroyAllViewers() {
    Engine& engine = TheEngine();
    engine.viewers.clear();
    engine.detached.clear();
    engine.plots.clear();
    engine.RebuildList();
}

IPlot* AVS3D::CreatePlot(const CString& name) {
    if (FindPlot(name)) return nullptr;
    TheEngine().plots.push_back(std::make_unique<CPlot>(name));
    return TheEngine().plots.back().get();
}

IPlot* AVS3D::FindPlot(const CString& name) {
    for (auto& p : TheEngine().plots)
        if (p->GetName() == name) return p.get();
    return nullptr;
}

std::vector<IPlot*> AVS3D::GetPlots() {
    std::vector<IPlot*> plots;
    for (auto& p : TheEngine().plots) plots.push_back(p.get());
    return plots;
}

// A null or unknown pointer matches no plot and leaves the list as it was.
void AVS3D::DestroyPlot(IPlot* plot) {
    auto& plots = TheEngine().plots;
    plots.erase(std::remove_if(plots.begin(), plots.end(),
                               [plot](const std::unique_ptr<CPlot>& p) { return p.get() == plot; }),
                plots.end());
}

void AVS3D::KeepDetached(std::unique_ptr<CVisObject> object) {
    if (object) TheEngine().detached.push_back(std::move(object));
}

std::unique_ptr<CVisObject> AVS3D::TakeDetached(CVisObject* object) {
    auto& detached = TheEngine().detached;
    auto it = std::find_if(detached.begin(), detached.end(),
                           [object](const std::unique_ptr<CVisObject>& p) { return p.get() == object; });
    if (it == detached.end()) return nullptr;
    // Ownership moves out before the erase, which would otherwise destroy the object together with
    // its slot.
    std::unique_ptr<CVisObject> owned = std::move(*it);
    detached.erase(it);
    return owned;
}

void AVS3D::ReleaseDetached(CVisObject* object) { TakeDetached(object).reset(); }

void AVS3D::WriteState(nlohmann::json& out) {
    nlohmann::json viewers = nlohmann::json::array();
    for (auto& v : TheEngine().viewers) {
        nlohmann::json entry;
        v->WriteState(entry);
        viewers.push_back(entry);
    }
    out["viewers"] = viewers;
    nlohmann::json plots = nlohmann::json::array();
    for (auto& p : TheEngine().plots) {
        nlohmann::json entry;
        p->WriteState(entry);
        plots.push_back(entry);
    }
    out["plots"] = plots;
    // Detached objects appear only as a count; their settings are not written.
    out["detachedObjects"] = static_cast<int>(TheEngine().detached.size());
}
