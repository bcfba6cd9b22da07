#include "ktCommandSelectProperty.h"

#include "ktCommandModelGroupObjSet.h"
#include "ro3d.h"

KT_IMPLEMENT_COMMAND(ktCommandSelectProperty)

bool ktCommandSelectProperty::OnExecute(IViewer* viewer) {
    AUptr<CLoger> loger = AfxGetLoger(viewer);
    CString objectName;
    if (!GetIDValue(this, "ModelGroupObjID", objectName, loger)) return false;

    IActiveProp* active = FindObjectInterface<IActiveProp>(viewer, objectName, "IActiveProp", loger);
    if (!active) return false;
    // One value at a time, in the list's order; whether the model has such a
    // property is the engine's concern.
    ForEachPair(m_Param.propList, [&](const ktPropPair& pair) {
        const CString name = pair.GetName();
        if (name == "ActivePropName")
            active->SetActivePropName(pair.GetValue());
        else if (name == "ActivePropType")
            active->SetActivePropType(pair.GetValue());
    });
    return true;
}
