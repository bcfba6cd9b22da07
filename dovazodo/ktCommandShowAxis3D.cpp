/*
 * Binds the pair "EnableShow" to the 3-D axes of a model display; OnExecute only passes the
 * viewer, the property list and this rule table to the shared helper ShowOnDisplay.
 */
#include "ktCommandShowAxis3D.h"

#include "ktCommandFamilies.h"
#include "EngineInterfaces.h"

KT_IMPLEMENT_COMMAND(ktCommandShowAxis3D)

namespace {

const ktPairDecl kIDs[] = {kModelGroupObjIDSpec};

using P = ktPairs<IModelGroupObj>;
const P::Rule kPairs[] = {
    P::Boolean("EnableShow", &IModelGroupObj::ShowAxis3D, "the 3-D axes shown (true) or hidden (anything else)"),
};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandShowAxis3D, Specs(kIDs), Specs(kPairs))

bool ktCommandShowAxis3D::OnExecute(IViewer* viewer) { return ShowOnDisplay(this, viewer, m_Param.propList, kPairs); }
