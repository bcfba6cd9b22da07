/*
 * Runs a viewer command that chooses the properties drawn as well profiles and their angle, width
 * and date tolerance, using one pair table for both the description and the execution.
 */
#include "ktCommandWellProfileSet.h"

#include "ktCommandFamilies.h"
#include "EngineInterfaces.h"

KT_IMPLEMENT_COMMAND(ktCommandWellProfileSet)

namespace {

const ktPairDecl kIDs[] = {kWellObjIDSpec};

using P = ktPairs<IModelWell>;
// The bool argument picks the side, false for producers and true for injectors, so each of the two
// name setters serves two rows. Names are matched exactly, so a list must spell ProfileAnagle as
// it stands here. Property names are passed on untrimmed, and a float value that is no number
// arrives as 0.
const P::Rule kPairs[] = {
    P::Text("ProducePerfName", [](IModelWell& w, const CString& name) { w.SetPerfPropertyName(name, false); },
            "perforation property of the producers' simulated profiles"),
    P::Text("InjectorPerfName", [](IModelWell& w, const CString& name) { w.SetPerfPropertyName(name, true); },
            "perforation property of the injectors' simulated profiles"),
    P::Text("ProduceTestPerfName", [](IModelWell& w, const CString& name) { w.SetTestPerfPropertyName(name, false); },
            "the producers' test profile property"),
    P::Text("InjectorTestPerfName", [](IModelWell& w, const CString& name) { w.SetTestPerfPropertyName(name, true); },
            "the injectors' test profile property"),
    P::Float("ProfileAnagle", &IModelWell::SetProfileAngle, "angle of the profiles"),
    P::Float("ProfileWidthFactor", &IModelWell::SetProfileWidthFactor, "width factor of the profiles"),
    P::Float("TestDateDelta", &IModelWell::SetTestDateDelta, "days a test may lie from the shown date"),
};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandWellProfileSet, Specs(kIDs), Specs(kPairs))

bool ktCommandWellProfileSet::OnExecute(IViewer* viewer) {
    return ApplyToTarget(this, viewer, AfxGetLoger(viewer), kIDs, "IModelWell", m_Param.propList, kPairs);
}
