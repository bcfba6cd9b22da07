#include "ktCommandDeleteVisObject.h"

#include "EngineInterfaces.h"

KT_IMPLEMENT_COMMAND(ktCommandDeleteVisObject)

namespace {

const ktPairDecl kIDs[] = {{"VisObjID", ktScalar(ktPairType::Text), "the visual object to delete with its children"}};

}  // namespace

KT_DESCRIBE_COMMAND(ktCommandDeleteVisObject, Specs(kIDs), {})

bool ktCommandDeleteVisObject::OnExecute(IViewer* viewer) {
    CString objectName;
    if (!ReadIDs(this, AfxGetLoger(viewer), kIDs, {{"VisObjID", objectName}})) return false;

    // The not-found message goes to the default logger.
    IVisObject* object = FindObjectInterface<IVisObject>(viewer, objectName, "IVisObject", AfxGetLoger());
    if (!object) return false;
    // The object is destroyed here and must not be touched afterwards.
    object->Delete();
    return true;
}
