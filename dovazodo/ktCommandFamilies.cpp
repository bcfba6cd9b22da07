/*
 * Shared bodies that commands call with their own pair tables, messages and member pointers. The
 * command bodies read the identification pairs, find their target and stop at the first step that
 * fails, so nothing is added or shown before the target is known. The manager lookups go through
 * the model first.
 */
#include "ktCommandFamilies.h"

#include "razu.h"
#include "EngineInterfaces.h"

bool AddChild(const ktCommand* command, IViewer* viewer, const ktPairDecl (&ids)[2],
              int (IModelGroupObj::*add)(const CString&), const char* success, const char* failure) {
    AUptr<CLoger> loger = AfxGetLoger(viewer);
    CString groupName, childName;
    // The second pair is looked up under the name in the caller's table; the first must be
    // ModelGroupObjID.
    if (!ReadIDs(command, loger, ids, {{"ModelGroupObjID", groupName}, {ids[1].name, childName}})) return false;
    IModelGroupObj* group = FindModelGroupObj(viewer, groupName);
    if (!group) return false;
    return LogOutcome(loger, (group->*add)(childName) != 0, success, failure);
}

bool ShowOnDisplay(const ktCommand* command, IViewer* viewer, const ktProp& props,
                   const ktPairRule<IModelGroupObj> (&rules)[1]) {
    static const ktPairDecl ids[] = {kModelGroupObjIDSpec};
    CString groupName;
    if (!ReadIDs(command, AfxGetLoger(viewer), ids, {{"ModelGroupObjID", groupName}})) return false;
    IModelGroupObj* group = FindModelGroupObj(viewer, groupName);
    if (!group) return false;
    return ApplyPairs(props, *group, rules);
}

AUptr<ktWellManager> FindStoreWellManager(const ktCommand* command, const CString& modelID,
                                          const CString& wellManagerID, AUptr<CLoger> loger) {
    AUptr<ktModel> model = FindStoreModel(command, modelID, loger);
    if (!model) return AUptr<ktWellManager>();
    AUptr<ktWellManager> wellManager = model->FindWellManager(wellManagerID);
    if (!wellManager) LogStoreObjectNotFound(loger, wellManagerID);
    return wellManager;
}

AUptr<ktPropertyManager> FindStorePropertyManager(const ktCommand* command, const CString& modelID,
                                                  const CString& managerID, AUptr<CLoger> loger,
                                                  AUptr<ktModel>& model) {
    // Set before the manager is looked up, so the caller can hold a model although the result is
    // null; test the result.
    model = FindStoreModel(command, modelID, loger);
    if (!model) return AUptr<ktPropertyManager>();
    AUptr<ktPropertyManager> manager = model->FindPropertyManager(managerID);
    if (!manager) LogStoreObjectNotFound(loger, managerID);
    return manager;
}

bool SameGridCells(const ktGrid& a, const ktGrid& b) {
    // Equal counts keep the cell loop below in range for both grids; missing dimensions count as
    // different.
    if (a.GetCells() != b.GetCells() || !a.GetDims() || !b.GetDims()) return false;
    for (int d = 0; d < 3; ++d)
        if (a.GetDims()[d] != b.GetDims()[d]) return false;
    // Two 3x1x1 grids with active cells 0,1 and 0,2 pass the checks above and differ here at p =
    // 1.
    for (int p = 0; p < a.GetCells(); ++p)
        if (a.GetCellNaturalIndex(p) != b.GetCellNaturalIndex(p)) return false;
    return true;
}
