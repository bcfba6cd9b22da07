// Base of the commands that act on one viewer: finds the viewer, suspends
// redrawing around OnExecute, restores the freeze state and refreshes.
#pragma once

#include "DebugAssert.h"
#include "Interfaces.h"
#include "ktCommand.h"

class IViewer;

class ktCommandViewer : public ktCommand {
public:
    // The identification list alone; the records of the viewer commands add
    // their property list (ktSettingsParam).
    struct ktParam {
        ktProp idList;
        ktParam() = default;
        explicit ktParam(const ktProp& id) : idList(id) {}
    };
    struct ktSettingsParam : ktParam {
        ktProp propList;
        ktSettingsParam() = default;
        ktSettingsParam(const ktProp& id, const ktProp& prop) : ktParam(id), propList(prop) {}
    };

    // "ViewerID", which every viewer command reads first.
    static constexpr ktPairDecl kViewerIDs[] = {
        {"ViewerID", ktScalar(ktPairType::Text), "viewer the command acts on (ignored on the active master view)"}};

    explicit ktCommandViewer(const ktParam& param) : m_ViewerID(param.idList) {}
    ktCommandViewer(const ktCommandViewer&) = default;
    ktCommandViewer& operator=(const ktCommandViewer&) = default;

    bool ExecuteCmd() override;
    virtual bool OnExecute(IViewer* viewer) = 0;

    // The viewer named by "ViewerID", or that of the active view while the
    // active-master-view switch is on; logs and returns null when missing.
    static IViewer* ResolveViewer(const ktCommand* command);

private:
    ktProp m_ViewerID;
};

// The identification pairs a command inherits from its base: "ViewerID"
// for the viewer commands.
template <class Command>
std::vector<ktPairDecl> ktInheritedIDs() {
    if constexpr (std::is_base_of_v<ktCommandViewer, Command>)
        return Specs(ktCommandViewer::kViewerIDs);
    else
        return {};
}

// Walks a property list in order, reading the count again before every
// step, and hands each pair to `apply`.
template <class F>
void ForEachPair(const ktProp& list, F apply) {
    for (int i = 0; i < list.GetPairNumber(); ++i) {
        AUptr<ktPropPair> pair = list.GetPair(i, false);
        if (pair) apply(*pair);
    }
}

// The interface `interfaceName` of the visual object of that name in the
// viewer's tree, converted to I; null when there is no such object or it
// has no such interface. Shared by the commands that act on named objects.
template <class I>
I* FindObjectInterface(IViewer* viewer, const CString& objectName, const char* interfaceName) {
    ITopObj* top = viewer->GetTopObj();
    ASSERT(top);
    IVisObject* object = top->GetVisObjectTree()->FindVisObject(objectName, true);
    return object ? dynamic_cast<I*>(object->GetInterface(interfaceName)) : nullptr;
}

// The same, logging "不能找到对象 %s" through `loger` when it finds nothing.
template <class I>
I* FindObjectInterface(IViewer* viewer, const CString& objectName, const char* interfaceName, AUptr<CLoger> loger) {
    I* found = FindObjectInterface<I>(viewer, objectName, interfaceName);
    if (!found) LogObjectNotFound(loger, objectName);
    return found;
}

// The body of a settings command on one named object: reads its one
// identification pair (the target's name), finds the object's interface (or logs "不能找到对象 %s")
// and walks the property list over it.
template <class I, std::size_t N>
bool ApplyToTarget(const ktCommand* command, IViewer* viewer, AUptr<CLoger> loger, const ktPairDecl (&ids)[1],
                   const char* interfaceName, const ktProp& props, const ktPairRule<I> (&rules)[N]) {
    CString objectName;
    if (!ReadIDs(command, loger, ids, {{ids[0].name, objectName}})) return false;
    I* target = FindObjectInterface<I>(viewer, objectName, interfaceName, loger);
    if (!target) return false;
    return ApplyPairs(props, *target, rules);
}
