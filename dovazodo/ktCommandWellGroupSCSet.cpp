/*
 * Runs a viewer command that sets which wells of a well-group object are selected, handing
 * ApplyToTarget an identification table and a table of condition switches and condition values
 * that also supply the command's description.
 */
#include "ktCommandWellGroupSCSet.h"

#include "ktCommandFamilies.h"
#include "EngineInterfaces.h"

KT_IMPLEMENT_COMMAND(ktCommandWellGroupSCSet)

namespace {

const ktPairDecl kIDs[] = {kWellObjIDSpec};

// Values go to the engine as decoded, without range checks.
using P = ktPairs<IModelWell>;
// A condition's switch and its value are separate rows, and neither sets the other: WellStatusSC
// alone calls SetWellStatusSC but not EnableWellStatusSC. The array rows decode strictly, so one
// element that is no integer throws before the setter runs. They go through lambdas because Array
// has no overload for member functions.
const P::Rule kPairs[] = {
    P::Boolean("DisplayAllWells", &IModelWell::SetDisplayAllWells, "every well, whatever the conditions"),
    P::Boolean("EnableSCResultType", &IModelWell::EnableSCResultType, "the cell-selection condition"),
    P::Boolean("EnableWellStatusSC", &IModelWell::EnableWellStatusSC, "the status condition"),
    P::Boolean("EnableWellTypeSC", &IModelWell::EnableWellTypeSC, "the type condition"),
    P::Boolean("EnableWellNameSC", &IModelWell::EnableWellNameSC, "the name condition"),
    P::Integer("SCResultType", &IModelWell::SetSCResultType,
               "cell selection kind: 0 all, 1 region of interest, 2 IJK box, 3 user region"),
    P::Array<int>("WellStatusSC", [](IModelWell& w, const CArray<int>& v) { w.SetWellStatusSC(v); }, "statuses shown"),
    P::Array<int>("WellTypeSC", [](IModelWell& w, const CArray<int>& v) { w.SetWellTypeSC(v); }, "types shown"),
    P::Text("WellNameSC", &IModelWell::SetWellNameSC, "the name condition's text"),
};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandWellGroupSCSet, Specs(kIDs), Specs(kPairs))

bool ktCommandWellGroupSCSet::OnExecute(IViewer* viewer) {
    return ApplyToTarget(this, viewer, AfxGetLoger(viewer), kIDs, "IModelWell", m_Param.propList, kPairs);
}
