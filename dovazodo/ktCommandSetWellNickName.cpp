/*
 * Gives the listed wells of a well manager new nicknames, matched by position. ExecuteCmd reads
 * the three IDs, looks the manager up in the store and lets the single kPairs rule work on the two
 * together. The class overrides ExecuteCmd itself, so the freezing and refreshing that
 * ktCommandViewer does around OnExecute do not happen here.
 */
#include "ktCommandSetWellNickName.h"

#include "ktCommandFamilies.h"
#include "razu.h"

KT_IMPLEMENT_COMMAND(ktCommandSetWellNickName)

namespace {

// What the rule works on. Both members must be filled before ApplyPairs runs, because the rule
// uses wellManager without testing it.
struct Nicknames {
    AUptr<ktWellManager> wellManager;
    CStringArray wellNames;
};

const ktPairDecl kIDs[] = {
    kModelIDSpec,
    kWellManagerIDSpec,
    {"WellNameID", ktArrayOf(ktPairType::Text), "the wells, in the order of the nicknames"},
};

// Every "WellNickName" pair is applied in order; one with fewer nicknames
// than wells sets nothing.
using P = ktPairs<Nicknames>;
const P::Rule kPairs[] = {
    P::Array<CString>("WellNickName",
                      [](Nicknames& n, const CStringArray& nickNames) {
                          // Tested before the loop so that a short list never renames just some
                          // wells: for three wells, two nicknames change nothing and five use the
                          // first three.
                          if (n.wellNames.IsEmpty() || nickNames.GetSize() < n.wellNames.GetSize()) return;
                          for (int j = 0; j < n.wellNames.GetSize(); ++j)
                              n.wellManager->SetWellNickName(n.wellNames[j], nickNames[j]);
                      },
                      "one nickname per well; more are ignored"),
};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandSetWellNickName, Specs(kIDs), Specs(kPairs))

bool ktCommandSetWellNickName::ExecuteCmd() {
    IViewer* viewer = GetActiveViewer(this);
    if (!viewer) return false;
    AUptr<CLoger> loger = AfxGetLoger(viewer);

    CString modelID, wellManagerID;
    Nicknames target;
    if (!ReadIDs(this, loger, kIDs,
                 {{"ModelID", modelID}, {"WellManagerID", wellManagerID}, {"WellNameID", target.wellNames}}))
        return false;
    target.wellManager = FindStoreWellManager(this, modelID, wellManagerID, loger);
    if (!target.wellManager) return false;
    ApplyPairs(m_Param.propList, target, kPairs);
    LogInfo(loger, FormatString(AfxTr("设置 %s 井名 成功"), wellManagerID.GetString()));
    return true;
}
