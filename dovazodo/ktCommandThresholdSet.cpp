#include "ktCommandThresholdSet.h"

#include "ktCommandModelGroupObjSet.h"
#include "ro3d.h"

KT_IMPLEMENT_COMMAND(ktCommandThresholdSet)

bool ktCommandThresholdSet::OnExecute(IViewer* viewer) {
    AUptr<CLoger> loger = AfxGetLoger();
    CString objectName, propertyName, propertyType;
    if (!GetIDValue(this, "ModelGroupObjID", objectName, loger) ||
        !GetIDValue(this, "PropertyName", propertyName, loger) ||
        !GetIDValue(this, "PropertyType", propertyType, loger))
        return false;

    IThreshold* threshold = FindObjectInterface<IThreshold>(viewer, objectName, "IThreshold", loger);
    if (!threshold) return false;

    // The engine's answers (no threshold of that name and type) are its own;
    // the command reports nothing about them.
    ForEachPair(m_Param.propList, [&](const ktPropPair& pair) {
        const CString name = pair.GetName();
        if (name == "AddThreshold") {
            threshold->AddThreshold(propertyName, propertyType);
        } else if (name == "RemoveThreshold") {
            threshold->RemoveThreshold(propertyName, propertyType);
        } else if (name == "EnableThreshold") {
            bool on = false;
            pair.GetValue(on);
            threshold->EnablePropertyThreshold(propertyName, propertyType, on);
        } else if (name == "ExclusiveThreshold") {
            bool on = false;
            pair.GetValue(on);
            threshold->SetThresholdExclusive(propertyName, propertyType, on);
        } else if (name == "SetThreshold") {
            CArray<float> range;
            pair.GetValue(range);
            if (range.GetSize() == 2) threshold->SetThresholdRange(propertyName, propertyType, range[0], range[1]);
        }
    });
    return true;
}
