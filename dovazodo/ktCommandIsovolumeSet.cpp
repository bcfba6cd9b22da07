/*
 * Sets both bounds of an isovolume from a single pair, with ApplyToTarget working from the tables
 * below.
 */
#include "ktCommandIsovolumeSet.h"

#include "EngineInterfaces.h"

KT_IMPLEMENT_COMMAND(ktCommandIsovolumeSet)

namespace {

// The isovolume's name travels in the pair that the isosurface commands use.
const ktPairDecl kIDs[] = {{"IsosurfaceID", ktScalar(ktPairType::Text), "isovolume"}};

using P = ktPairs<IModelIsovolume>;
// SetIsoLevels takes both levels in one call, so one pair carries them; 10 and 20 give
// SetIsoLevels(10, 20).
const P::Rule kPairs[] = {
    P::Fixed<float>("IsoLevel", 2, [](IModelIsovolume& v, const CArray<float>& l) { v.SetIsoLevels(l[0], l[1]); },
                    "the two values of the active property that bound the volume"),
};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandIsovolumeSet, Specs(kIDs), Specs(kPairs))

bool ktCommandIsovolumeSet::OnExecute(IViewer* viewer) {
    return ApplyToTarget(this, viewer, AfxGetLoger(viewer), kIDs, "IModelIsovolume", m_Param.propList, kPairs);
}
