#include "ktCommandWellProfileSet.h"

#include "ktCommandModelGroupObjSet.h"
#include "ro3d.h"

KT_IMPLEMENT_COMMAND(ktCommandWellProfileSet)

bool ktCommandWellProfileSet::OnExecute(IViewer* viewer) {
    AUptr<CLoger> loger = AfxGetLoger(viewer);
    CString objectName;
    if (!GetIDValue(this, "WellObjID", objectName, loger)) return false;

    IModelWell* wells = FindObjectInterface<IModelWell>(viewer, objectName, "IModelWell", loger);
    if (!wells) return false;

    ForEachPair(m_Param.propList, [&](const ktPropPair& pair) {
        const CString name = pair.GetName();
        float value = 0.0f;
        if (name == "ProducePerfName") {
            wells->SetPerfPropertyName(pair.GetValue(), false);
        } else if (name == "InjectorPerfName") {
            wells->SetPerfPropertyName(pair.GetValue(), true);
        } else if (name == "ProduceTestPerfName") {
            wells->SetTestPerfPropertyName(pair.GetValue(), false);
        } else if (name == "InjectorTestPerfName") {
            wells->SetTestPerfPropertyName(pair.GetValue(), true);
        } else if (name == "ProfileAnagle") {
            pair.GetValue(value);
            wells->SetProfileAngle(value);
        } else if (name == "ProfileWidthFactor") {
            pair.GetValue(value);
            wells->SetProfileWidthFactor(value);
        } else if (name == "TestDateDelta") {
            pair.GetValue(value);
            wells->SetTestDateDelta(value);
        }
    });
    return true;
}
