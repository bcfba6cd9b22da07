#include "ktCommandSingleWellProfileSet.h"

#include "DebugAssert.h"
#include "ktCommandModelGroupObjSet.h"
#include "razu.h"
#include "ro3d.h"

KT_IMPLEMENT_COMMAND(ktCommandSingleWellProfileSet)

bool ktCommandSingleWellProfileSet::OnExecute(IViewer* viewer) {
    AUptr<CLoger> loger = AfxGetLoger(viewer);
    CString objectName;
    CStringArray wellNames;
    if (!GetIDValue(this, "WellObjID", objectName, loger) || !GetIDValue(this, "WellName", wellNames, loger))
        return false;

    IModelWell* wells = FindObjectInterface<IModelWell>(viewer, objectName, "IModelWell", loger);
    if (!wells) return false;

    // Each array refers to the wells of "WellName" position by position; an
    // array of another length is skipped.
    const int n = wellNames.GetSize();
    ForEachPair(m_Param.propList, [&](const ktPropPair& pair) {
        const CString name = pair.GetName();
        if (name == "WellNickName") {
            CStringArray nickNames;
            pair.GetValue(nickNames);
            IModelGroupObj* pModelGroupobj = wells->GetModelGroupObj();
            ASSERT(pModelGroupobj);
            AUptr<ktWellManager> pWellManager = pModelGroupobj->GetWellManager();
            ASSERT(!pWellManager.IsEmpty());
            if (nickNames.GetSize() != n) return;
            // Nicknames belong to the model: every view of it shows them.
            for (int i = 0; i < n; ++i) pWellManager->SetWellNickName(wellNames[i], nickNames[i]);
            pModelGroupobj->UpdateData(1);
        } else if (name == "Visible") {
            CArray<bool> flags;
            pair.GetValue(flags);
            if (flags.GetSize() != n) return;
            for (int i = 0; i < n; ++i) wells->SetWellVisible(wellNames[i], flags[i]);
        } else if (name == "TestWellName") {
            CStringArray testWells;
            pair.GetValue(testWells);
            if (testWells.GetSize() != n) return;
            for (int i = 0; i < n; ++i) wells->SetTestWellName(wellNames[i], testWells[i]);
        }
    });
    return true;
}
