/*
 * Sets how one well-group object draws its wells. ApplyToTarget reads the object's name, finds its
 * IModelWell interface and applies the property list through kPairs. Most of the work is in that
 * table, where each rule ties a pair name to one setter.
 */
#include "ktCommandWellGroupObjSet.h"

#include "ktCommandFamilies.h"
#include "EngineInterfaces.h"

KT_IMPLEMENT_COMMAND(ktCommandWellGroupObjSet)

namespace {

// Must keep exactly one entry: ApplyToTarget takes a reference to an array of one and reads the
// target's name from it.
const ktPairDecl kIDs[] = {kWellObjIDSpec};

using P = ktPairs<IModelWell>;
// Setters that take the value unchanged are bound directly. Lambdas serve where a step lies
// between: Visible goes through the visual object, and a transparence of 0.25 is turned into an
// opacity of 0.75.
const P::Rule kPairs[] = {
    ktReadsBack(ktStateAt("WellObjID", "/visible"),
                P::Boolean("Visible", [](IModelWell& w, bool on) { w.GetVisObject()->SetVisible(on); },
                           "the well-group object shown or hidden")),
    P::Boolean("EnableShowConnections", &IModelWell::EnableShowConnections, "connections shown"),
    P::Boolean("EnableShowLabels", &IModelWell::EnableShowLabels, "labels (nicknames) shown"),
    P::Boolean("EnableShowWellStatus", &IModelWell::EnableShowWellStatus, "status marks shown"),
    P::Boolean("EnableShowProfile", &IModelWell::EnableShowProfile, "simulated profiles shown"),
    P::Boolean("EnableShowTestProfile", &IModelWell::EnableShowTestProfile, "test profiles shown"),
    P::Float("HeightFactor", &IModelWell::SetHeightFactor, "height factor"),
    P::Float("WidthFactor", &IModelWell::SetWidthFactor, "width factor"),
    P::Integer("LevelofDetails", &IModelWell::SetLevelofDetails, "level of detail"),
    // Transparence to opacity, unchecked: 1.5 gives -0.5.
    P::Float("TestProfileSurfTransparence", [](IModelWell& w, float t) { w.SetTestProfileSurfOpacity(1.0f - t); },
             "opacity 1 - value of the test profile surfaces"),
    P::Float("SimProfileSurfTransparence", [](IModelWell& w, float t) { w.SetSimProfileSurfOpacity(1.0f - t); },
             "opacity 1 - value of the simulated profile surfaces"),
};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandWellGroupObjSet, Specs(kIDs), Specs(kPairs))

bool ktCommandWellGroupObjSet::OnExecute(IViewer* viewer) {
    return ApplyToTarget(this, viewer, AfxGetLoger(viewer), kIDs, "IModelWell", m_Param.propList, kPairs);
}
