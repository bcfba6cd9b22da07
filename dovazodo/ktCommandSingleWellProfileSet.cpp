/*
 * Applies per-well settings to the wells listed in WellName, within one well-group object.
 * OnExecute stores the names and the object's IModelWell interface in a Wells value, and each rule
 * then pairs its own array with those names by index. Visibility and test wells go to the
 * well-group object, whereas nicknames go to the well manager of the model group behind it.
 */
#include "ktCommandSingleWellProfileSet.h"

#include "DebugAssert.h"
#include "ktCommandFamilies.h"
#include "razu.h"
#include "EngineInterfaces.h"

KT_IMPLEMENT_COMMAND(ktCommandSingleWellProfileSet)

namespace {

// The wells of "WellName" in one well-group object.
struct Wells {
    // Starts as null and is set after the names are read; OnExecute returns before ApplyPairs if
    // the object is not found, so the rules need no null test.
    IModelWell* wells;
    CStringArray names;
};

const ktPairDecl kIDs[] = {
    kWellObjIDSpec,
    {"WellName", ktArrayOf(ktPairType::Text), "the wells the property arrays refer to, position by position"},
};

// Each array refers to the wells of "WellName" position by position; an
// array of another length is skipped.
using P = ktPairs<Wells>;
const P::Rule kPairs[] = {
    P::Array<CString>("WellNickName",
                      [](Wells& w, const CStringArray& nickNames) {
                          IModelGroupObj* group = w.wells->GetModelGroupObj();
                          ASSERT(group);
                          AUptr<ktWellManager> wellManager = group->GetWellManager();
                          ASSERT(!wellManager.IsEmpty());
                          const int n = w.names.GetSize();
                          // The lengths must be equal here, whereas ktCommandSetWellNickName
                          // accepts surplus nicknames: for three wells, four nicknames are skipped
                          // as a whole.
                          if (nickNames.GetSize() != n) return;
                          // Nicknames belong to the model: every view of it shows them.
                          for (int i = 0; i < n; ++i) wellManager->SetWellNickName(w.names[i], nickNames[i]);
                          // Called once after the loop, when all the nicknames are in place,
                          // rather than once per well.
                          group->UpdateData(1);
                      },
                      "one nickname per well (of the model, shown in every view)"),
    P::Array<bool>("Visible",
                   [](Wells& w, const CArray<bool>& flags) {
                       // Each array is checked on its own, so a Visible array of the wrong length
                       // does not stop a matching TestWellName array in the same list from being
                       // applied.
                       if (flags.GetSize() != w.names.GetSize()) return;
                       for (int i = 0; i < flags.GetSize(); ++i) w.wells->SetWellVisible(w.names[i], flags[i]);
                   },
                   "one flag per well: shown"),
    P::Array<CString>("TestWellName",
                      [](Wells& w, const CStringArray& testWells) {
                          if (testWells.GetSize() != w.names.GetSize()) return;
                          for (int i = 0; i < testWells.GetSize(); ++i)
                              w.wells->SetTestWellName(w.names[i], testWells[i]);
                      },
                      "one test well per well, whose tests it shows"),
};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandSingleWellProfileSet, Specs(kIDs), Specs(kPairs))

bool ktCommandSingleWellProfileSet::OnExecute(IViewer* viewer) {
    AUptr<CLoger> loger = AfxGetLoger(viewer);
    CString objectName;
    Wells target{nullptr, CStringArray()};
    if (!ReadIDs(this, loger, kIDs, {{"WellObjID", objectName}, {"WellName", target.names}})) return false;
    target.wells = FindObjectInterface<IModelWell>(viewer, objectName, "IModelWell", loger);
    if (!target.wells) return false;
    return ApplyPairs(m_Param.propList, target, kPairs);
}
