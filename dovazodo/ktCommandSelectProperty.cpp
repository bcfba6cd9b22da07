#include "ktCommandSelectProperty.h"

#include "EngineInterfaces.h"

KT_IMPLEMENT_COMMAND(ktCommandSelectProperty)

namespace {

const ktPairDecl kIDs[] = {{"ModelGroupObjID", ktScalar(ktPairType::Text), "the model display"}};

// One value at a time, in the list's order; whether the model has such a
// property is the engine's concern.
using P = ktPairs<IActiveProp>;
const P::Rule kPairs[] = {
    P::Text("ActivePropName", &IActiveProp::SetActivePropName, "name of the property the display is coloured by"),
    P::Text("ActivePropType", &IActiveProp::SetActivePropType, "its type"),
};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandSelectProperty, Specs(kIDs), Specs(kPairs))

bool ktCommandSelectProperty::OnExecute(IViewer* viewer) {
    return ApplyToTarget(this, viewer, AfxGetLoger(viewer), kIDs, "IActiveProp", m_Param.propList, kPairs);
}
