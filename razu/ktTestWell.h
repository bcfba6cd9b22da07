// Measured well test profiles: per well its tests (a date and a kind), per
// test its layer sections (a depth interval with one value per profile
// datum of the test's kind).
#pragma once

#include "AUptr.h"
#include "DebugAssert.h"
#include "afxstr.h"
#include "afxtempl.h"
#include "ktTime.h"

class ktTestWellLayerSection {
public:
    // The values are shared with the reader's data line.
    ktTestWellLayerSection(float top, float bottom, AUptrArray<float> data, int count)
        : m_fTop(top), m_fBottom(bottom), m_pProfileData(data), m_nProfileDataCount(count) {}
    ktTestWellLayerSection(const ktTestWellLayerSection&) = default;
    ktTestWellLayerSection& operator=(const ktTestWellLayerSection&) = default;

    float GetTop() const { return m_fTop; }
    float GetBottom() const { return m_fBottom; }
    AUptrArray<float> GetProfileData() const { return m_pProfileData; }
    int GetProfileDataCount() const { return m_nProfileDataCount; }

private:
    float m_fTop;
    float m_fBottom;
    AUptrArray<float> m_pProfileData;
    int m_nProfileDataCount;
};

class ktTestWellTimeStep {
public:
    // The two kinds of test, one per profile file: an injection profile
    // (injecting wells, 2 values per layer) and a production profile
    // (producing wells, 3 values per layer).
    enum Type { Injector = 0, Producer = 1 };

    // A test without layer sections, with the profile data names, units and
    // count of its kind.
    ktTestWellTimeStep(ktTime time, Type type);

    ktTime GetTime() const { return m_Time; }
    Type GetType() const { return m_eType; }
    int GetProfileDataCount() const { return m_nProfileDataCount; }
    // An index outside the names raises CInvalidArgException.
    CString GetProfileDataNameAt(int i) const { return m_strProfileDataNames.GetAt(i); }
    CString GetProfileDataUnitAt(int i) const { return m_strProfileDataUnits.GetAt(i); }
    int FindProfileDataName(const CString& name) const {
        for (int i = 0; i < m_nProfileDataCount && i < m_strProfileDataNames.GetCount(); ++i)
            if (m_strProfileDataNames.GetAt(i) == name) return i;
        return -1;
    }
    static bool IsPercentUnit(const CString& unit) { return unit == "%"; }

    int GetLayerSectionCount() const { return m_LayerSections.GetCount(); }
    AUptr<ktTestWellLayerSection> GetLayerSectionAt(int i) const { return m_LayerSections.GetAt(i); }
    // The section must carry one value per profile datum of this test; the
    // caller checks that for data that come from a file.
    void AddLayerSection(AUptr<ktTestWellLayerSection> pWellLayerSection) {
        ASSERT(pWellLayerSection->GetProfileDataCount() == GetProfileDataCount());
        m_LayerSections.Add(pWellLayerSection);
    }
    void RemoveLayerSectionAt(int i) { m_LayerSections.RemoveAt(i); }

    // Smallest and largest value of the named datum over the sections; the
    // name must exist. Without sections min and max are left unchanged and
    // the result is false.
    bool GetProfileDataMinMax(const CString& name, float& min, float& max) const {
        int indexData = FindProfileDataName(name);
        ASSERT((indexData>=0) && (indexData<GetProfileDataCount()));
        bool any = false;
        for (const auto& section : m_LayerSections) {
            if (!section->GetProfileData() || indexData >= section->GetProfileDataCount()) continue;
            float v = section->GetProfileData()[indexData];
            if (!any || v < min) min = v;
            if (!any || v > max) max = v;
            any = true;
        }
        return any;
    }

private:
    ktTime m_Time;
    Type m_eType;
    int m_nProfileDataCount;
    CStringArray m_strProfileDataNames;
    CStringArray m_strProfileDataUnits;
    CArray<AUptr<ktTestWellLayerSection>> m_LayerSections;
};

namespace kt_detail {
// Widens [min, max] by a part's range; the first part sets both.
inline void Widen(bool& any, float& min, float& max, float partMin, float partMax) {
    if (!any || partMin < min) min = partMin;
    if (!any || partMax > max) max = partMax;
    any = true;
}
}  // namespace kt_detail

class ktTestWell {
public:
    explicit ktTestWell(const CString& name) : m_strName(name) {}

    CString GetName() const { return m_strName; }
    int GetTotalTimeSteps() const { return m_ktTimeSteps.GetCount(); }
    AUptr<ktTestWellTimeStep> GetTimeStepAt(int i) const { return m_ktTimeSteps.GetAt(i); }
    void AddTimeStep(AUptr<ktTestWellTimeStep> timeStep) { m_ktTimeSteps.Add(timeStep); }
    void RemoveTimeStepAt(int i) { m_ktTimeSteps.RemoveAt(i); }

    // The first test of that date, whatever its kind; empty when none.
    AUptr<ktTestWellTimeStep> Find(const ktTime& time) const {
        for (const auto& test : m_ktTimeSteps)
            if (test->GetTime() == time) return test;
        return AUptr<ktTestWellTimeStep>();
    }
    // The nearest test of that kind within the tolerance (seconds); the
    // earlier test wins a tie. The well must have a test.
    AUptr<ktTestWellTimeStep> FindNear(ktTestWellTimeStep::Type type, const ktTime& time, double tolerance) const {
        ASSERT(m_ktTimeSteps.GetCount()>0);
        AUptr<ktTestWellTimeStep> best;
        double bestDistance = 0;
        for (const auto& test : m_ktTimeSteps) {
            if (test->GetType() != type) continue;
            double d = ktTime::Distance(time, test->GetTime());
            if (d > tolerance) continue;
            if (best.IsEmpty() || d < bestDistance) {
                best = test;
                bestDistance = d;
            }
        }
        return best;
    }
    // Range of the named datum over the tests that have it and at least one
    // section; false (min and max unchanged) when none does.
    bool GetProfileDataMinMax(const CString& name, float& min, float& max) const {
        bool any = false;
        for (const auto& test : m_ktTimeSteps) {
            float tmin = 0, tmax = 0;
            if (test->FindProfileDataName(name) != -1 && test->GetProfileDataMinMax(name, tmin, tmax))
                kt_detail::Widen(any, min, max, tmin, tmax);
        }
        return any;
    }

private:
    CString m_strName;
    CArray<AUptr<ktTestWellTimeStep>> m_ktTimeSteps;
};

class ktTestWellCollection : public CArray<AUptr<ktTestWell>> {
public:
    ktTestWellCollection() {}

    int GetTotalWells() const { return GetCount(); }
    AUptr<ktTestWell> GetWellAt(int i) const { return GetAt(i); }
    void AddWell(AUptr<ktTestWell> well) { Add(well); }
    AUptr<ktTestWell> RemoveWellAt(int i) {
        AUptr<ktTestWell> well = GetAt(i);
        RemoveAt(i);
        return well;
    }
    AUptr<CStringArray> GetWellNameCollection() const {
        auto names = MakeAUptr<CStringArray>();
        for (const auto& well : *this) names->Add(well->GetName());
        return names;
    }
    // The first well of that name (exact comparison); empty when none.
    AUptr<ktTestWell> Find(const CString& name) const;
    bool GetProfileDataMinMax(const CString& name, float& min, float& max) const {
        bool any = false;
        for (const auto& well : *this) {
            float wmin = 0, wmax = 0;
            if (well->GetProfileDataMinMax(name, wmin, wmax)) kt_detail::Widen(any, min, max, wmin, wmax);
        }
        return any;
    }
};
