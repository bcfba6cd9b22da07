/*
 * Creates the isosurface by passing the engine's AddIsosurface member to the shared AddChild with
 * the ID table and both outcome messages, and returns its result.
 */
#include "ktCommandAddIsosurface.h"

#include "ktCommandFamilies.h"
#include "EngineInterfaces.h"

KT_IMPLEMENT_COMMAND(ktCommandAddIsosurface)

namespace {

const ktPairDecl kIDs[] = {kModelGroupObjIDSpec, {"IsosurfaceID", ktScalar(ktPairType::Text), "name of the new isosurface"}};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandAddIsosurface, Specs(kIDs), {})

bool ktCommandAddIsosurface::OnExecute(IViewer* viewer) {
    return AddChild(this, viewer, kIDs, &IModelGroupObj::AddIsosurface, AfxTr("添加等值面对象 成功"), AfxTr("添加等值面对象 失败"));
}
