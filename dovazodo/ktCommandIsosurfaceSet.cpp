/*
 * Sets the level of the isosurface named by IsosurfaceID; OnExecute only passes the two tables
 * below to ApplyToTarget.
 */
#include "ktCommandIsosurfaceSet.h"

#include "EngineInterfaces.h"

KT_IMPLEMENT_COMMAND(ktCommandIsosurfaceSet)

namespace {

const ktPairDecl kIDs[] = {{"IsosurfaceID", ktScalar(ktPairType::Text), "isosurface"}};

using P = ktPairs<IModelIsosurface>;
const P::Rule kPairs[] = {
    P::Float("IsoLevel", &IModelIsosurface::SetIsoLevel, "value of the active property the surface follows"),
};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandIsosurfaceSet, Specs(kIDs), Specs(kPairs))

bool ktCommandIsosurfaceSet::OnExecute(IViewer* viewer) {
    // The interface name must stay the one that P is built on.
    return ApplyToTarget(this, viewer, AfxGetLoger(viewer), kIDs, "IModelIsosurface", m_Param.propList, kPairs);
}
