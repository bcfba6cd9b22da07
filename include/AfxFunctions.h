// The host facade: application path, active view and its viewer.
#pragma once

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

    // Library side: the name of a viewer (which must not be null).
    static CString GetMasterViewerName(IViewer* viewer);
    static CString GetMasterViewerNameofActiveView();
};
