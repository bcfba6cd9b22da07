#include "ktCommandVisObjSet.h"

#include "DebugAssert.h"
#include "IColormap.h"
#include "ro3d.h"

KT_IMPLEMENT_COMMAND(ktCommandVisObjSet)

bool ktCommandVisObjSet::OnExecute(IViewer* viewer) {
    AUptr<CLoger> loger = AfxGetLoger(viewer);
    CString objectName;
    if (!GetIDValue(this, "VisObjID", objectName, loger)) return false;

    ITopObj* top = viewer->GetTopObj();
    ASSERT(top);
    IVisObject* object = top->GetVisObjectTree()->FindVisObject(objectName, true);
    if (!object) {
        LogObjectNotFound(loger, objectName);
        return false;
    }

    ForEachPair(m_Param.propList, [&](const ktPropPair& pair) {
        const CString name = pair.GetName();
        if (name == "Visible") {
            bool on = false;
            pair.GetValue(on);
            object->SetVisible(on);
        } else if (name == "Colorpalette") {
            // Built on a default palette: the fields the text does not carry
            // (logarithmic flag, data range) are the default ones.
            cfColormap colormap;
            if (!colormap.FromString(pair.GetValue())) return;
            IColormapObj* colormapSide = object;
            colormapSide->SetColorPalette(colormap.GetColorPalette());
        }
    });
    return true;
}
