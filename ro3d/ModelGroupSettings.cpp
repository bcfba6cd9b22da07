/*
 * Holds the time step, thresholds and active property chosen for a model display. Time steps are
 * not cached: each query reads the list from the active manager and looks up the remembered step
 * number in it, so a manager switch needs no action here. Changes that affect the selection end in
 * the owner's SettingsChanged, which marks the results stale; recomputing waits until they are
 * next requested.
 */
#include "ModelGroupSettings.h"

#include <nlohmann/json.hpp>

#include "ModelGroupObj.h"
#include "ktProperty.h"

// ---- time animation ----

std::vector<CTimeAnimate::Step> CTimeAnimate::Steps() const {
    std::vector<Step> steps;
    AUptr<ktPropertyManager> manager = m_owner->GetActiveManager();
    if (manager.IsEmpty()) return steps;
    CArray<int> numbers;
    manager->GetTotalTimeSteps(numbers);
    for (int number : numbers) {
        // A step without a collection keeps its place with the default date, so indexes still
        // match the manager's list.
        AUptr<ktPropertyCollection> collection = manager->GetRecurPropertyCollection(number);
        steps.push_back({number, collection.IsEmpty() ? ktTime(0, 0, 0) : collection->GetTime()});
    }
    return steps;
}

int CTimeAnimate::ResolveIndex(const std::vector<Step>& steps) const {
    if (steps.empty()) return -1;
    for (size_t i = 0; i < steps.size(); ++i)
        if (steps[i].number == m_timeStep) return static_cast<int>(i);
    // Steps 10, 20, 30 with 25 remembered resolve to index 0. m_timeStep is left alone, so a
    // manager that does hold 25 picks it up again.
    return 0;
}

void CTimeAnimate::MoveTo(const std::vector<Step>& steps, int index) {
    if (index < 0 || index >= static_cast<int>(steps.size())) return;
    // This is the step in effect, not the stored number, and must be read before m_timeStep is
    // overwritten. With nothing chosen and a first step of 10, going to the start stores 10 but
    // invalidates nothing.
    const int before = GetActiveTimeStep();
    m_timeStep = steps[index].number;
    if (m_timeStep != before) m_owner->SettingsChanged();
}

void CTimeAnimate::SetActiveTime(ktTime time) {
    const std::vector<Step> steps = Steps();
    if (steps.empty()) return;
    // The latest step not after the date; the steps' dates are compared as
    // given, so a store whose dates are not ascending still gets the latest.
    int best = -1;
    for (size_t i = 0; i < steps.size(); ++i) {
        if (time < steps[i].time) continue;
        // The strict comparison keeps the first of several steps with equal dates.
        if (best < 0 || steps[best].time < steps[i].time) best = static_cast<int>(i);
    }
    if (best < 0) {
        // Before every step: the earliest one.
        best = 0;
        for (size_t i = 1; i < steps.size(); ++i)
            if (steps[i].time < steps[best].time) best = static_cast<int>(i);
    }
    MoveTo(steps, best);
}

void CTimeAnimate::StepInto(bool forward) {
    const std::vector<Step> steps = Steps();
    const int count = static_cast<int>(steps.size());
    if (count == 0) return;
    // Reverse flips the direction: forward in reverse gives -1, as does backward without it.
    int index = ResolveIndex(steps) + (forward != m_reverse ? 1 : -1);
    if (index < 0 || index >= count) {
        if (!m_cycle) return;
        // The index is at most one outside the list, so adding count once is enough: with 4 steps,
        // -1 becomes 3 and 4 becomes 0.
        index = (index + count) % count;
    }
    MoveTo(steps, index);
}

void CTimeAnimate::GotoStart() {
    const std::vector<Step> steps = Steps();
    MoveTo(steps, 0);
}

void CTimeAnimate::GotoEnd() {
    const std::vector<Step> steps = Steps();
    // Without steps this passes -1, which MoveTo ignores.
    MoveTo(steps, static_cast<int>(steps.size()) - 1);
}

int CTimeAnimate::GetActiveIndex() const { return ResolveIndex(Steps()); }

int CTimeAnimate::GetActiveTimeStep() const {
    const std::vector<Step> steps = Steps();
    const int index = ResolveIndex(steps);
    return index < 0 ? -1 : steps[index].number;
}

ktTime CTimeAnimate::GetActiveTime() const {
    const std::vector<Step> steps = Steps();
    const int index = ResolveIndex(steps);
    return index < 0 ? ktTime(0, 0, 0) : steps[index].time;
}

void CTimeAnimate::WriteSettings(nlohmann::json& out) const {
    const std::vector<Step> steps = Steps();
    const int index = ResolveIndex(steps);
    out["timeSteps"] = static_cast<int>(steps.size());
    out["activeIndex"] = index;
    out["activeTimeStep"] = index < 0 ? -1 : steps[index].number;
    out["activeTime"] = index < 0 ? nlohmann::json() : nlohmann::json(steps[index].time.ToString().str());
    out["reverse"] = m_reverse;
    out["cycle"] = m_cycle;
    out["delay"] = m_delay;
}

// ---- thresholds ----

const ktThreshold* CThresholdSet::Find(const CString& name, const CString& type) const {
    for (const ktThreshold& t : m_thresholds)
        if (t.name == name && t.type == type) return &t;
    return nullptr;
}

ktThreshold* CThresholdSet::FindMutable(const CString& name, const CString& type) {
    return const_cast<ktThreshold*>(Find(name, type));
}

void CThresholdSet::EnableThreshold(bool enable) {
    if (m_enabled == enable) return;
    m_enabled = enable;
    m_owner->SettingsChanged();
}

bool CThresholdSet::AddThreshold(const CString& name, const CString& type) {
    // Name and type together form the key; keeping it unique lets the other operations stop at the
    // first match.
    if (Find(name, type)) return false;
    ktThreshold threshold;
    threshold.name = name;
    threshold.type = type;
    m_thresholds.push_back(threshold);
    m_owner->SettingsChanged();
    return true;
}

bool CThresholdSet::RemoveThreshold(const CString& name, const CString& type) {
    for (auto it = m_thresholds.begin(); it != m_thresholds.end(); ++it)
        if (it->name == name && it->type == type) {
            m_thresholds.erase(it);
            m_owner->SettingsChanged();
            return true;
        }
    return false;
}

bool CThresholdSet::EnablePropertyThreshold(const CString& name, const CString& type, bool enable) {
    ktThreshold* threshold = FindMutable(name, type);
    if (!threshold) return false;
    threshold->enabled = enable;
    m_owner->SettingsChanged();
    return true;
}

bool CThresholdSet::SetThresholdExclusive(const CString& name, const CString& type, bool exclusive) {
    ktThreshold* threshold = FindMutable(name, type);
    if (!threshold) return false;
    threshold->exclusive = exclusive;
    m_owner->SettingsChanged();
    return true;
}

bool CThresholdSet::SetThresholdRange(const CString& name, const CString& type, float from, float to) {
    ktThreshold* threshold = FindMutable(name, type);
    if (!threshold) return false;
    // The ends are stored as given and ordered when the selection is computed. To follow the
    // property's values again, a threshold has to be removed and added anew.
    threshold->hasRange = true;
    threshold->from = from;
    threshold->to = to;
    m_owner->SettingsChanged();
    return true;
}

// ---- active property ----

void CActiveProp::SetActivePropName(const CString& name) {
    // Name and type are set separately, so in between the pair may match no property. The lookup
    // waits until a result is requested, so that interim pair is not resolved here.
    m_name = name;
    m_owner->SettingsChanged();
}

void CActiveProp::SetActivePropType(const CString& type) {
    m_type = type;
    m_owner->SettingsChanged();
}

AUptr<ktProperty> CActiveProp::GetActiveProperty() const { return m_owner->FindModelProperty(m_name, m_type); }
