/*
 * Registers the command, describes its two IDs, the model group and the new object's name, and
 * hands the creation to AddChild with IModelGroupObj::AddFaultFaces as the method to use.
 */
#include "ktCommandAddFaultFaces.h"

#include "ktCommandFamilies.h"
#include "EngineInterfaces.h"

KT_IMPLEMENT_COMMAND(ktCommandAddFaultFaces)

namespace {

const ktPairDecl kIDs[] = {kModelGroupObjIDSpec,
                           {"FaultFacesID", ktScalar(ktPairType::Text), "name of the new fault-faces object"}};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandAddFaultFaces, Specs(kIDs), {})

bool ktCommandAddFaultFaces::OnExecute(IViewer* viewer) {
    return AddChild(this, viewer, kIDs, &IModelGroupObj::AddFaultFaces, AfxTr("添加断层面对象 成功"),
                    AfxTr("添加断层面对象 失败"));
}
