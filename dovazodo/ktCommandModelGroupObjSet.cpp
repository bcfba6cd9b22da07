#include "ktCommandModelGroupObjSet.h"

#include "ro3d.h"

KT_IMPLEMENT_COMMAND(ktCommandModelGroupObjSet)

namespace {

// A box or date array shorter than its record: the pair is not applied and
// the command stops there.
void LogTooShort(AUptr<CLoger> loger, const ktCommand* command, const CString& pairName) {
    CString message;
    message.Format("命令%s的参数 %s 元素个数不足", command->GetClassName().GetString(), pairName.GetString());
    loger->Message(message, CLoger::Error);
}

}  // namespace

bool ktCommandModelGroupObjSet::OnExecute(IViewer* viewer) {
    AUptr<CLoger> loger = AfxGetLoger();
    CString objectName;
    if (!GetIDValue(this, "ModelGroupObjID", objectName, loger)) return false;

    // Both interfaces are required, whatever the list holds.
    IModelGroupObj* group = FindObjectInterface<IModelGroupObj>(viewer, objectName, "IModelGroupObj");
    ITimeAnimate* animate = FindObjectInterface<ITimeAnimate>(viewer, objectName, "ITimeAnimate");
    if (!group || !animate) {
        LogObjectNotFound(loger, objectName);
        return false;
    }

    const ktProp& list = m_Param.propList;
    for (int i = 0; i < list.GetPairNumber(); ++i) {
        AUptr<ktPropPair> pair = list.GetPair(i, false);
        if (!pair) continue;
        const CString name = pair->GetName();
        if (name == "ActivePropertyManagerIndex") {
            int index = 0;
            pair->GetValue(index);
            group->SetActivePropertyManagerIndex(index);
        } else if (name == "EnableExtents") {
            bool on = false;
            pair->GetValue(on);
            group->EnableExtents(on);
        } else if (name == "EnableThreshold") {
            IThreshold* pThreshold = dynamic_cast<IThreshold*>(group->GetInterface("IThreshold"));
            ASSERT(pThreshold);
            bool on = false;
            pair->GetValue(on);
            pThreshold->EnableThreshold(on);
        } else if (name == "IJKExtents") {
            CArray<int> values;
            pair->GetValue(values);
            if (values.GetSize() < 6) {
                LogTooShort(loger, this, name);
                return false;
            }
            IJKExtents extents;
            extents.iFrom = values[0];
            extents.jFrom = values[2];
            extents.kFrom = values[4];
            extents.iTo = values[1];
            extents.jTo = values[3];
            extents.kTo = values[5];
            group->SetIJKExtents(extents);
        } else if (name == "ActiveTime") {
            CArray<int> values;
            pair->GetValue(values);
            if (values.GetSize() < 3) {
                LogTooShort(loger, this, name);
                return false;
            }
            animate->SetActiveTime(ktTime(values[0], values[1], values[2]));
        } else if (name == "ReverseOn") {
            bool on = false;
            pair->GetValue(on);
            animate->SetReverseOn(on);
        } else if (name == "CycleOn") {
            bool on = false;
            pair->GetValue(on);
            animate->SetCycleOn(on);
        } else if (name == "Delay") {
            int delay = 0;
            pair->GetValue(delay);
            animate->SetDelay(delay);
        } else if (name == "TimeLoopOn") {
            // Accepted and decoded; no animation setting follows it.
            bool on = false;
            pair->GetValue(on);
        } else if (name == "StepInto") {
            bool on = false;
            pair->GetValue(on);
            animate->StepInto(on);
        } else if (name == "GotoStart") {
            animate->GotoStart();
        } else if (name == "GotoEnd") {
            animate->GotoEnd();
        }
    }
    return true;
}
