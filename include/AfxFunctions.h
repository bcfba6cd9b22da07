// The host facade: application path, active view and its viewer.
#pragma once

#include <functional>

#include "afxstr.h"

class IViewer;
class ktModelManager;

class IView {
public:
    virtual ~IView() = default;
    virtual IViewer* GetViewer() = 0;
    virtual ktModelManager* GetModelManager() = 0;
};

class AfxFunctions {
public:
    // Host side: what the running application provides.
    static CString GetAppPathName();
    static IView* GetActiveView();
    static IViewer* GetViewerofActiveView();

    static void SetAppPathName(const CString& path);
    static void SetActiveView(IView* view);
    // How the host makes the view of a viewer the active one (and moves
    // what follows the active view, such as its command log); without one,
    // no viewer can be made active.
    using ViewActivator = std::function<bool(IViewer*)>;
    static void SetViewActivator(ViewActivator activator);
    // Library side: false when the host has no view of the viewer (the
    // viewer of the active view is active already, with any host).
    static bool ActivateViewOf(IViewer* viewer);

    // Library side: the name of a viewer (which must not be null).
    static CString GetMasterViewerName(IViewer* viewer);
    static CString GetMasterViewerNameofActiveView();
};
