// Settings of a model-group object: the active property manager, the IJK
// box the display is cut to, thresholding as a whole and the time animation.
#pragma once

#include "DebugAssert.h"
#include "Interfaces.h"
#include "ktCommandViewer.h"

class ktCommandModelGroupObjSet : public ktCommandViewer {
    KT_DECLARE_COMMAND(ktCommandModelGroupObjSet)
public:
    typedef ktCommandViewer::ktSettingsParam ktParam;
    explicit ktCommandModelGroupObjSet(const ktParam& param) : ktCommandViewer(param), m_Param(param) {}
    bool OnExecute(IViewer* viewer) override;
    KT_DECLARE_PARAM_LISTS()
};

// The interface `interfaceName` of the visual object of that name in the
// viewer's tree, converted to I; null when there is no such object or it
// has no such interface. Shared by the model-group and well commands.
template <class I>
I* FindObjectInterface(IViewer* viewer, const CString& objectName, const char* interfaceName) {
    ITopObj* top = viewer->GetTopObj();
    ASSERT(top);
    IVisObject* object = top->GetVisObjectTree()->FindVisObject(objectName, true);
    return object ? dynamic_cast<I*>(object->GetInterface(interfaceName)) : nullptr;
}

// Logs "不能找到对象 %s" with the name as an error.
inline void LogObjectNotFound(AUptr<CLoger> loger, const CString& objectName) {
    CString message;
    message.Format("不能找到对象 %s", objectName.GetString());
    loger->Message(message, CLoger::Error);
}
