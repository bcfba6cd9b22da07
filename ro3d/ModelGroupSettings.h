// The settings of a model-group object behind its interfaces ITimeAnimate,
// IThreshold and IActiveProp. Each part belongs to one CModelGroupObj and
// tells it when a change makes its selection results and ranges stale.
#pragma once

#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ModelInterfaces.h"

class CModelGroupObj;

class CTimeAnimate : public virtual ITimeAnimate {
public:
    explicit CTimeAnimate(CModelGroupObj* owner) : m_owner(owner) {}
    CTimeAnimate(const CTimeAnimate&) = delete;
    CTimeAnimate& operator=(const CTimeAnimate&) = delete;

    void SetActiveTime(ktTime time) override;
    void SetReverseOn(bool on) override { m_reverse = on; }
    void SetCycleOn(bool on) override { m_cycle = on; }
    void SetDelay(int delay) override { m_delay = delay; }
    void StepInto(bool forward) override;
    void GotoStart() override;
    void GotoEnd() override;

    int GetActiveTimeStep() const override;
    ktTime GetActiveTime() const override;
    bool IsReverseOn() const override { return m_reverse; }
    bool IsCycleOn() const override { return m_cycle; }
    int GetDelay() const override { return m_delay; }

    // Position of the active step in the active manager's recurrent steps
    // (ascending step numbers), -1 without steps.
    int GetActiveIndex() const;
    void WriteSettings(nlohmann::json& out) const;

private:
    struct Step {
        int number;
        ktTime time;
    };
    std::vector<Step> Steps() const;
    int ResolveIndex(const std::vector<Step>& steps) const;
    void MoveTo(const std::vector<Step>& steps, int index);

    CModelGroupObj* m_owner;
    // The simulator's step number chosen last; a number the manager does
    // not hold (none chosen yet, or another manager) means its first step.
    int m_timeStep = -1;
    bool m_reverse = false;
    bool m_cycle = false;
    int m_delay = 0;
};

// One threshold of a model-group object.
struct ktThreshold {
    CString name;
    CString type;
    bool enabled = true;
    bool exclusive = false;
    // Until a range is set the threshold follows the property's value range.
    bool hasRange = false;
    float from = 0.0f;
    float to = 0.0f;

    // Whether a value passes, with the range given by the ends in either
    // order; NaN passes no threshold.
    bool Passes(float value, float low, float high) const {
        if (exclusive) return value < low || value > high;
        return value >= low && value <= high;
    }
};

class CThresholdSet : public virtual IThreshold {
public:
    explicit CThresholdSet(CModelGroupObj* owner) : m_owner(owner) {}
    CThresholdSet(const CThresholdSet&) = delete;
    CThresholdSet& operator=(const CThresholdSet&) = delete;

    void EnableThreshold(bool enable) override;
    bool IsThresholdEnabled() const override { return m_enabled; }
    bool AddThreshold(const CString& name, const CString& type) override;
    bool RemoveThreshold(const CString& name, const CString& type) override;
    bool EnablePropertyThreshold(const CString& name, const CString& type, bool enable) override;
    bool SetThresholdExclusive(const CString& name, const CString& type, bool exclusive) override;
    bool SetThresholdRange(const CString& name, const CString& type, float from, float to) override;
    int GetThresholdCount() const override { return static_cast<int>(m_thresholds.size()); }

    // In the order added.
    const std::vector<ktThreshold>& GetThresholds() const { return m_thresholds; }
    const ktThreshold* Find(const CString& name, const CString& type) const;

private:
    ktThreshold* FindMutable(const CString& name, const CString& type);

    CModelGroupObj* m_owner;
    bool m_enabled = false;
    std::vector<ktThreshold> m_thresholds;
};

class CActiveProp : public virtual IActiveProp {
public:
    explicit CActiveProp(CModelGroupObj* owner) : m_owner(owner) {}
    CActiveProp(const CActiveProp&) = delete;
    CActiveProp& operator=(const CActiveProp&) = delete;

    void SetActivePropName(const CString& name) override;
    void SetActivePropType(const CString& type) override;
    CString GetActivePropName() const override { return m_name; }
    CString GetActivePropType() const override { return m_type; }
    AUptr<ktProperty> GetActiveProperty() const override;

private:
    CModelGroupObj* m_owner;
    CString m_name;
    CString m_type;
};
