/*
 * Maps the pair "EnableShow" to the legend of a model display; the tables are all that is specific
 * here, and OnExecute leaves the work to the shared ShowOnDisplay.
 */
#include "ktCommandShowLegend.h"

#include "ktCommandFamilies.h"
#include "EngineInterfaces.h"

KT_IMPLEMENT_COMMAND(ktCommandShowLegend)

namespace {

const ktPairDecl kIDs[] = {kModelGroupObjIDSpec};

using P = ktPairs<IModelGroupObj>;
const P::Rule kPairs[] = {
    P::Boolean("EnableShow", &IModelGroupObj::ShowLegend, "the legend shown (true) or hidden (anything else)"),
};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandShowLegend, Specs(kIDs), Specs(kPairs))

bool ktCommandShowLegend::OnExecute(IViewer* viewer) { return ShowOnDisplay(this, viewer, m_Param.propList, kPairs); }
