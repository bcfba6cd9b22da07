/*
 * Switches the division of well profiles for one perforation property. OnExecute gathers the
 * well-group interface, the property name and the type number in a Profiles value, and the
 * EnableDivide rule uses the number to choose between the producer and injector calls. A failed ID
 * read or lookup returns false before the rule can run.
 */
#include "ktCommandWellProfileCalcSet.h"

#include "ktCommandFamilies.h"
#include "EngineInterfaces.h"

KT_IMPLEMENT_COMMAND(ktCommandWellProfileCalcSet)

namespace {

// The profiles of one perforation property, of producers or injectors.
struct Profiles {
    IModelWell* wells;
    CString perfDynName;
    int perfType;
};

const ktPairDecl kIDs[] = {
    kWellObjIDSpec,
    {"PerfDynName", ktScalar(ktPairType::Text), "the perforation property of the profiles"},
    {"PerfType", ktScalar(ktPairType::Integer), "0 the producers' profiles, any other value the injectors'"},
};

using P = ktPairs<Profiles>;
const P::Rule kPairs[] = {
    P::Boolean("EnableDivide",
               [](Profiles& p, bool on) {
                   // Only 0 selects the producers; 1, 2 and -1 all go to the injectors, as there
                   // is no range check.
                   if (p.perfType == 0)
                       p.wells->EnableProduceProfileDivide(p.perfDynName, on);
                   else
                       p.wells->EnableInjectorProfileDivide(p.perfDynName, on);
               },
               "the profiles divided"),
};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandWellProfileCalcSet, Specs(kIDs), Specs(kPairs))

bool ktCommandWellProfileCalcSet::OnExecute(IViewer* viewer) {
    AUptr<CLoger> loger = AfxGetLoger(viewer);
    CString objectName;
    Profiles profiles{nullptr, CString(), 0};
    if (!ReadIDs(this, loger, kIDs,
                 {{"WellObjID", objectName}, {"PerfDynName", profiles.perfDynName}, {"PerfType", profiles.perfType}}))
        return false;
    profiles.wells = FindObjectInterface<IModelWell>(viewer, objectName, "IModelWell", loger);
    if (!profiles.wells) return false;
    return ApplyPairs(m_Param.propList, profiles, kPairs);
}
