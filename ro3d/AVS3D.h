// Static facade of the viewer engine: viewers by name, and the objects the
// engine holds before they are put into a viewer.
#pragma once

#include <memory>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Interfaces.h"
#include "PlotInterfaces.h"
#include "afxtempl.h"

class CVisObject;
class CViewer;

class AVS3D {
public:
    static IViewer* FindViewer(const CString& name);
    static const CArray<IViewer*>& GetViewers();
    // A new model-group object showing the model, held by the engine until
    // it is added to a viewer; null when the model is not held by a shared
    // handle (the object keeps the model alive while it exists).
    static IModelGroupObj* CreateModelGroupObj(ktModel* model, const CString& name);

    // Plots beside the viewers, by name; creating one under a name already
    // used returns null. The plot commands create and remove them.
    static IPlot* CreatePlot(const CString& name);
    static IPlot* FindPlot(const CString& name);
    static std::vector<IPlot*> GetPlots();
    static void DestroyPlot(IPlot* plot);

    // Host side: viewers are created and destroyed by the application.
    // Creating a viewer under a name already used returns null.
    static IViewer* CreateViewer(const CString& name);
    static void DestroyViewer(IViewer* viewer);
    static void DestroyAllViewers();

    // Objects created outside any viewer stay owned by the engine until they
    // are added to a viewer or deleted.
    static void KeepDetached(std::unique_ptr<CVisObject> object);
    static std::unique_ptr<CVisObject> TakeDetached(CVisObject* object);
    static void ReleaseDetached(CVisObject* object);

    // The whole scene: every viewer with its object tree, and the plots.
    static void WriteState(nlohmann::json& out);
};
