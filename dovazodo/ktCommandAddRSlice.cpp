/*
 * Runs through the shared AddChild, which receives the engine member AddRSlice, the two IDs to
 * read and the texts for success and failure, and gives the result.
 */
#include "ktCommandAddRSlice.h"

#include "ktCommandFamilies.h"
#include "EngineInterfaces.h"

KT_IMPLEMENT_COMMAND(ktCommandAddRSlice)

namespace {

const ktPairDecl kIDs[] = {kModelGroupObjIDSpec, {"RSliceID", ktScalar(ktPairType::Text), "name of the new arbitrary slice"}};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandAddRSlice, Specs(kIDs), {})

bool ktCommandAddRSlice::OnExecute(IViewer* viewer) {
    return AddChild(this, viewer, kIDs, &IModelGroupObj::AddRSlice, AfxTr("添加任意切片对象 成功"), AfxTr("添加任意切片对象 失败"));
}
