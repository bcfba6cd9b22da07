// Interfaces of a model display beyond IModelGroupObj: the time animation,
// the thresholds and the active property of a model-group object, and the
// well-group object created on it. Property types are the model store's
// two type names, "静态属性" (static) and "动态属性" (recurrent).
#pragma once

#include "Interfaces.h"
#include "afxtempl.h"
#include "ktTime.h"

class ktProperty;

// Steps through the recurrent time steps of the active property manager.
// Without recurrent steps there is no active step and every call is a no-op.
class ITimeAnimate : public virtual IDVInterface {
public:
    // The step dated `time`, or the latest one dated before it; a date
    // before every step picks the first step.
    virtual void SetActiveTime(ktTime time) = 0;
    // Direction of StepInto: backwards while reverse is on.
    virtual void SetReverseOn(bool on) = 0;
    // Stepping past the last step (first, in reverse) wraps around while
    // cycling is on; otherwise the animation stays at the end.
    virtual void SetCycleOn(bool on) = 0;
    // Milliseconds between animation frames; kept for the player.
    virtual void SetDelay(int delay) = 0;
    // One step in the animation's direction (true) or against it (false).
    virtual void StepInto(bool forward) = 0;
    virtual void GotoStart() = 0;
    virtual void GotoEnd() = 0;

    // The simulator's number of the active step, or -1 without steps.
    virtual int GetActiveTimeStep() const = 0;
    // Its date; the default date when there is no step.
    virtual ktTime GetActiveTime() const = 0;
    virtual bool IsReverseOn() const = 0;
    virtual bool IsCycleOn() const = 0;
    virtual int GetDelay() const = 0;
};

// Thresholds per property (name and type). A cell of the model's region of
// interest passes a threshold when its value lies in the range (both ends
// included, the two ends in either order), or outside it when the threshold
// is exclusive. While thresholding is on, a cell must pass every enabled
// threshold whose property the active property manager holds (at the active
// time step for a recurrent property). The operations on one threshold
// return false when the object has none for that name and type.
class IThreshold : public virtual IDVInterface {
public:
    // Thresholding of the object as a whole (off at first).
    virtual void EnableThreshold(bool enable) = 0;
    virtual bool IsThresholdEnabled() const = 0;
    // A new threshold is enabled, inclusive, and its range follows the
    // property's value range until one is set; false when it exists already.
    virtual bool AddThreshold(const CString& name, const CString& type) = 0;
    virtual bool RemoveThreshold(const CString& name, const CString& type) = 0;
    virtual bool EnablePropertyThreshold(const CString& name, const CString& type, bool enable) = 0;
    virtual bool SetThresholdExclusive(const CString& name, const CString& type, bool exclusive) = 0;
    virtual bool SetThresholdRange(const CString& name, const CString& type, float from, float to) = 0;
    virtual int GetThresholdCount() const = 0;
};

// The property a model-group object colours its model by.
class IActiveProp : public virtual IDVInterface {
public:
    virtual void SetActivePropName(const CString& name) = 0;
    virtual void SetActivePropType(const CString& type) = 0;
    virtual CString GetActivePropName() const = 0;
    virtual CString GetActivePropType() const = 0;
    // The property of that name and type in the active property manager (at
    // the active time step when recurrent); empty when there is none.
    virtual AUptr<ktProperty> GetActiveProperty() const = 0;
};

// The wells of a model at the active time step, as one visual object.
class IModelWell : public virtual IDVInterface {
public:
    virtual IVisObject* GetVisObject() = 0;
    // The model-group object the wells belong to.
    virtual IModelGroupObj* GetModelGroupObj() = 0;

    // Display.
    virtual void EnableShowConnections(bool enable) = 0;
    virtual void EnableShowLabels(bool enable) = 0;
    virtual void EnableShowWellStatus(bool enable) = 0;
    virtual void EnableShowProfile(bool enable) = 0;
    virtual void EnableShowTestProfile(bool enable) = 0;
    virtual void SetHeightFactor(float factor) = 0;
    virtual void SetWidthFactor(float factor) = 0;
    virtual void SetLevelofDetails(int level) = 0;
    virtual void SetTestProfileSurfOpacity(float opacity) = 0;
    virtual void SetSimProfileSurfOpacity(float opacity) = 0;

    // Selection conditions: while DisplayAllWells is off a well is shown
    // when it passes every enabled condition.
    virtual void SetDisplayAllWells(bool all) = 0;
    virtual void EnableSCResultType(bool enable) = 0;
    virtual void EnableWellStatusSC(bool enable) = 0;
    virtual void EnableWellTypeSC(bool enable) = 0;
    virtual void EnableWellNameSC(bool enable) = 0;
    // Kind of the model-group object's selection result (ktSCResult) that a
    // perforated cell of the well must be selected in.
    virtual void SetSCResultType(int kind) = 0;
    virtual void SetWellStatusSC(const CArray<int>& statuses) = 0;
    virtual void SetWellTypeSC(const CArray<int>& types) = 0;
    // Name patterns, see CWellNameCondition.
    virtual void SetWellNameSC(const CString& condition) = 0;

    // Profiles: the perforation value (simulated) and test profile value
    // drawn for producers (injector false) or injectors (true).
    virtual void SetPerfPropertyName(const CString& name, bool injector) = 0;
    virtual void SetTestPerfPropertyName(const CString& name, bool injector) = 0;
    virtual void SetProfileAngle(float angle) = 0;
    virtual void SetProfileWidthFactor(float factor) = 0;
    // Days between a time step's date and the test shown for it.
    virtual void SetTestDateDelta(float days) = 0;
    virtual void SetWellVisible(const CString& wellName, bool visible) = 0;
    virtual void SetTestWellName(const CString& wellName, const CString& testWellName) = 0;
    // Profiles show each perforation's share of the well's total of that
    // perforation value instead of the value itself.
    virtual void EnableProduceProfileDivide(const CString& perfDynName, bool enable) = 0;
    virtual void EnableInjectorProfileDivide(const CString& perfDynName, bool enable) = 0;
};
