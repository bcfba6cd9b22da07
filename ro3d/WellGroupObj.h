// The wells of a model at the active time step: a child of the model's
// model-group object, created by its AddWellObject, offering IModelWell.
// It draws the wells of the well collection of the model-group object's
// active time step (from the well manager paired with the active property
// manager) that pass its selection conditions.
#pragma once

#include <map>
#include <boost/regex.hpp>
#include <set>
#include <vector>

#include "ModelInterfaces.h"
#include "VisObject.h"

class CModelGroupObj;
class ktWellCollection;

// The well name condition: a list of patterns separated by commas,
// semicolons or blanks (braces are ignored, so the array form {P*,I01}
// reads the same). A pattern matches a whole name, case-sensitively, with
// "*" standing for any run of characters and "?" for one character; every
// other character stands for itself. A well passes when one pattern matches
// its name or its nickname; a condition without patterns passes no well.
class CWellNameCondition {
public:
    explicit CWellNameCondition(const CString& text = CString());
    bool Matches(const CString& name) const;
    const std::vector<CString>& GetPatterns() const { return m_texts; }

private:
    std::vector<CString> m_texts;
    std::vector<boost::regex> m_patterns;
};

class CWellGroupObj : public CVisObject, public virtual IModelWell {
public:
    explicit CWellGroupObj(const CString& name);

    IVisObject* GetVisObject() override { return this; }
    IModelGroupObj* GetModelGroupObj() override;

    void EnableShowConnections(bool enable) override { m_showConnections = enable; }
    void EnableShowLabels(bool enable) override { m_showLabels = enable; }
    void EnableShowWellStatus(bool enable) override { m_showWellStatus = enable; }
    void EnableShowProfile(bool enable) override { m_showProfile = enable; }
    void EnableShowTestProfile(bool enable) override { m_showTestProfile = enable; }
    void SetHeightFactor(float factor) override { m_heightFactor = factor; }
    void SetWidthFactor(float factor) override { m_widthFactor = factor; }
    void SetLevelofDetails(int level) override { m_levelOfDetails = level; }
    void SetTestProfileSurfOpacity(float opacity) override { m_testProfileOpacity = opacity; }
    void SetSimProfileSurfOpacity(float opacity) override { m_simProfileOpacity = opacity; }

    void SetDisplayAllWells(bool all) override { m_displayAllWells = all; }
    void EnableSCResultType(bool enable) override { m_scResultEnabled = enable; }
    void EnableWellStatusSC(bool enable) override { m_statusEnabled = enable; }
    void EnableWellTypeSC(bool enable) override { m_typeEnabled = enable; }
    void EnableWellNameSC(bool enable) override { m_nameEnabled = enable; }
    void SetSCResultType(int kind) override { m_scResultType = kind; }
    void SetWellStatusSC(const CArray<int>& statuses) override;
    void SetWellTypeSC(const CArray<int>& types) override;
    void SetWellNameSC(const CString& condition) override;

    void SetPerfPropertyName(const CString& name, bool injector) override { m_perfName[injector] = name; }
    void SetTestPerfPropertyName(const CString& name, bool injector) override { m_testPerfName[injector] = name; }
    void SetProfileAngle(float angle) override { m_profileAngle = angle; }
    void SetProfileWidthFactor(float factor) override { m_profileWidthFactor = factor; }
    void SetTestDateDelta(float days) override { m_testDateDelta = days; }
    void SetWellVisible(const CString& wellName, bool visible) override { m_wellVisible[wellName] = visible; }
    void SetTestWellName(const CString& wellName, const CString& testWellName) override {
        m_testWellNames[wellName] = testWellName;
    }
    void EnableProduceProfileDivide(const CString& perfDynName, bool enable) override;
    void EnableInjectorProfileDivide(const CString& perfDynName, bool enable) override;

    // How the wells are drawn: the settings of ktCommandWellGroupObjSet.
    struct DisplaySettings {
        bool showConnections;
        bool showLabels;
        bool showWellStatus;
        bool showProfile;
        bool showTestProfile;
        float heightFactor;
        float widthFactor;
        int levelOfDetails;
        float testProfileSurfOpacity;
        float simProfileSurfOpacity;
    };
    DisplaySettings GetDisplaySettings() const;

    // How the profiles are drawn: the settings of ktCommandWellProfileSet
    // and ktCommandWellProfileCalcSet. Index 0 producers, 1 injectors.
    struct ProfileSettings {
        CString perfName[2];
        CString testPerfName[2];
        float angle;
        float widthFactor;
        float testDateDelta;
        // Whether the profile of that perforation value shows each
        // perforation's share of the well's sum.
        bool Divides(int kind, const CString& perfName) const { return divide[kind].count(perfName) != 0; }
        std::set<CString> divide[2];
    };
    ProfileSettings GetProfileSettings() const;

    // A well of the active time step as drawn.
    struct WellView {
        CString name;
        CString label;  // the nickname from the well manager
        int type = 0;
        int status = 0;
        bool selected = false;  // passes the selection conditions
        bool visible = true;    // not hidden one by one
        bool shown = false;     // selected and visible
        CString testWellName;
        bool hasTest = false;  // a test of the well's kind within the date tolerance
        ktTime testDate{0, 0, 0};
    };
    // Every well of the active time step's collection, in collection order;
    // empty without a model-group object or a collection for that step.
    std::vector<WellView> GetWells() const;
    int GetActiveTimeStep() const;

protected:
    IDVInterface* QueryInterface(const CString& name) override;
    void WriteSettings(nlohmann::json& out) const override;

private:
    CModelGroupObj* Owner() const;
    bool PassesCellCondition(const CModelGroupObj& owner, const ktWellCollection& wells, int w) const;

    bool m_showConnections = false;
    bool m_showLabels = true;
    bool m_showWellStatus = false;
    bool m_showProfile = false;
    bool m_showTestProfile = false;
    float m_heightFactor = 1.0f;
    float m_widthFactor = 1.0f;
    int m_levelOfDetails = 1;
    float m_testProfileOpacity = 1.0f;
    float m_simProfileOpacity = 1.0f;

    bool m_displayAllWells = true;
    bool m_scResultEnabled = false;
    bool m_statusEnabled = false;
    bool m_typeEnabled = false;
    bool m_nameEnabled = false;
    int m_scResultType = 1;
    std::vector<int> m_statuses;
    std::vector<int> m_types;
    CString m_nameText;
    CWellNameCondition m_nameCondition;

    // Index 0 producers, 1 injectors.
    CString m_perfName[2];
    CString m_testPerfName[2];
    std::set<CString> m_divide[2];
    float m_profileAngle = 0.0f;
    float m_profileWidthFactor = 1.0f;
    float m_testDateDelta = 0.0f;
    std::map<CString, bool> m_wellVisible;
    std::map<CString, CString> m_testWellNames;
};
