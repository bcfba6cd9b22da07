/*
 * Leaves the work to the shared AddChild, giving it the engine member AddIsovolume, the ID table
 * that is also described, and a message for each outcome.
 */
#include "ktCommandAddIsovolume.h"

#include "ktCommandFamilies.h"
#include "EngineInterfaces.h"

KT_IMPLEMENT_COMMAND(ktCommandAddIsovolume)

namespace {

const ktPairDecl kIDs[] = {kModelGroupObjIDSpec, {"IsosurfaceID", ktScalar(ktPairType::Text), "name of the new isovolume"}};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandAddIsovolume, Specs(kIDs), {})

bool ktCommandAddIsovolume::OnExecute(IViewer* viewer) {
    return AddChild(this, viewer, kIDs, &IModelGroupObj::AddIsovolume, AfxTr("添加等值体对象 成功"), AfxTr("添加等值体对象 失败"));
}
