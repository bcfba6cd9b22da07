#include "ktCommandWellGroupObjSet.h"

#include "ktCommandModelGroupObjSet.h"
#include "ro3d.h"

KT_IMPLEMENT_COMMAND(ktCommandWellGroupObjSet)

bool ktCommandWellGroupObjSet::OnExecute(IViewer* viewer) {
    AUptr<CLoger> loger = AfxGetLoger(viewer);
    CString objectName;
    if (!GetIDValue(this, "WellObjID", objectName, loger)) return false;

    IModelWell* wells = FindObjectInterface<IModelWell>(viewer, objectName, "IModelWell", loger);
    if (!wells) return false;

    ForEachPair(m_Param.propList, [&](const ktPropPair& pair) {
        const CString name = pair.GetName();
        bool on = false;
        float value = 0.0f;
        if (name == "Visible") {
            pair.GetValue(on);
            wells->GetVisObject()->SetVisible(on);
        } else if (name == "EnableShowConnections") {
            pair.GetValue(on);
            wells->EnableShowConnections(on);
        } else if (name == "EnableShowLabels") {
            pair.GetValue(on);
            wells->EnableShowLabels(on);
        } else if (name == "EnableShowWellStatus") {
            pair.GetValue(on);
            wells->EnableShowWellStatus(on);
        } else if (name == "EnableShowProfile") {
            pair.GetValue(on);
            wells->EnableShowProfile(on);
        } else if (name == "EnableShowTestProfile") {
            pair.GetValue(on);
            wells->EnableShowTestProfile(on);
        } else if (name == "HeightFactor") {
            pair.GetValue(value);
            wells->SetHeightFactor(value);
        } else if (name == "WidthFactor") {
            pair.GetValue(value);
            wells->SetWidthFactor(value);
        } else if (name == "LevelofDetails") {
            int level = 0;
            pair.GetValue(level);
            wells->SetLevelofDetails(level);
        } else if (name == "TestProfileSurfTransparence") {
            // Transparence to opacity, unchecked: 1.5 gives -0.5.
            pair.GetValue(value);
            wells->SetTestProfileSurfOpacity(1.0f - value);
        } else if (name == "SimProfileSurfTransparence") {
            pair.GetValue(value);
            wells->SetSimProfileSurfOpacity(1.0f - value);
        }
    });
    return true;
}
