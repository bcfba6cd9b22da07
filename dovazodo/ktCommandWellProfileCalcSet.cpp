#include "ktCommandWellProfileCalcSet.h"

#include "ktCommandModelGroupObjSet.h"
#include "ro3d.h"

KT_IMPLEMENT_COMMAND(ktCommandWellProfileCalcSet)

bool ktCommandWellProfileCalcSet::OnExecute(IViewer* viewer) {
    AUptr<CLoger> loger = AfxGetLoger(viewer);
    CString objectName, perfDynName;
    int perfType = 0;
    if (!GetIDValue(this, "WellObjID", objectName, loger) || !GetIDValue(this, "PerfDynName", perfDynName, loger) ||
        !GetIDValue(this, "PerfType", perfType, loger))
        return false;

    IModelWell* wells = FindObjectInterface<IModelWell>(viewer, objectName, "IModelWell", loger);
    if (!wells) return false;

    // "PerfType" 0 means the producers' profiles, any other value the
    // injectors'.
    ForEachPair(m_Param.propList, [&](const ktPropPair& pair) {
        if (pair.GetName() != "EnableDivide") return;
        bool on = false;
        pair.GetValue(on);
        if (perfType == 0)
            wells->EnableProduceProfileDivide(perfDynName, on);
        else
            wells->EnableInjectorProfileDivide(perfDynName, on);
    });
    return true;
}
