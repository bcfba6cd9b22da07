#include "ktCommandWellGroupSCSet.h"

#include "ktCommandModelGroupObjSet.h"
#include "ro3d.h"

KT_IMPLEMENT_COMMAND(ktCommandWellGroupSCSet)

bool ktCommandWellGroupSCSet::OnExecute(IViewer* viewer) {
    AUptr<CLoger> loger = AfxGetLoger(viewer);
    CString objectName;
    if (!GetIDValue(this, "WellObjID", objectName, loger)) return false;

    IModelWell* wells = FindObjectInterface<IModelWell>(viewer, objectName, "IModelWell", loger);
    if (!wells) return false;

    // Values go to the engine as decoded, without range checks.
    ForEachPair(m_Param.propList, [&](const ktPropPair& pair) {
        const CString name = pair.GetName();
        bool on = false;
        if (name == "DisplayAllWells") {
            pair.GetValue(on);
            wells->SetDisplayAllWells(on);
        } else if (name == "EnableSCResultType") {
            pair.GetValue(on);
            wells->EnableSCResultType(on);
        } else if (name == "EnableWellStatusSC") {
            pair.GetValue(on);
            wells->EnableWellStatusSC(on);
        } else if (name == "EnableWellTypeSC") {
            pair.GetValue(on);
            wells->EnableWellTypeSC(on);
        } else if (name == "EnableWellNameSC") {
            pair.GetValue(on);
            wells->EnableWellNameSC(on);
        } else if (name == "SCResultType") {
            int kind = 0;
            pair.GetValue(kind);
            wells->SetSCResultType(kind);
        } else if (name == "WellStatusSC") {
            CArray<int> statuses;
            pair.GetValue(statuses);
            wells->SetWellStatusSC(statuses);
        } else if (name == "WellTypeSC") {
            CArray<int> types;
            pair.GetValue(types);
            wells->SetWellTypeSC(types);
        } else if (name == "WellNameSC") {
            wells->SetWellNameSC(pair.GetValue());
        }
    });
    return true;
}
