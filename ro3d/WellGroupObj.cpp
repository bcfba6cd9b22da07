/*
 * Decides which wells of a model are shown and gathers their names, states and test dates. The
 * setters only store conditions, display values and profile choices; GetWells combines them with
 * the wells of the active time step whenever it is called, so a change takes effect at the next
 * call. Wells, grid and time come from the model display that is this object's direct parent, and
 * without it the well list is empty. WriteSettings writes the stored values followed by the list
 * from GetWells.
 */
#include "WellGroupObj.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "ModelGroupObj.h"
#include "ktGrid.h"
#include "ktTestWell.h"
#include "ktWell.h"
#include "ktWellManager.h"

// ---- name condition ----

namespace {

// The regular expression of one wildcard pattern. Names are UTF-8, so "?"
// takes a lead byte with its continuation bytes.
std::string WildcardToRegex(const std::string& pattern) {
    // For example "A.1*" becomes "A\.1.*", which fits A.12 but not AB12.
    std::string out;
    for (char c : pattern) {
        if (c == '*')
            out += ".*";
        else if (c == '?')
            out += "(?:[^\\x80-\\xBF][\\x80-\\xBF]*)";
        else if (std::string("\\^$.|+()[]{}").find(c) != std::string::npos) {
            // Characters with a meaning in regular expressions are escaped to stand for
            // themselves; * and ? were taken by the branches above.
            out += '\\';
            out += c;
        } else
            out += c;
    }
    return out;
}

}  // namespace

// Splits the text at commas, semicolons and white space and drops braces, so "{P1*, P2}" gives the
// patterns P1* and P2. A name with a space in it is read as two patterns.
CWellNameCondition::CWellNameCondition(const CString& text) {
    std::string current;
    auto flush = [&] {
        // Two separators in a row, such as a comma and a space, arrive here with nothing
        // collected; no empty pattern is added.
        if (current.empty()) return;
        m_texts.push_back(CString(current));
        m_patterns.emplace_back(WildcardToRegex(current));
        current.clear();
    };
    for (char c : text.str()) {
        if (c == '{' || c == '}') continue;
        if (c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n')
            flush();
        else
            current += c;
    }
    flush();
}

// One fitting pattern is enough, and it has to cover the whole name: A1 does not fit A10. With no
// patterns nothing matches, so an enabled condition with an empty text selects no well.
bool CWellNameCondition::Matches(const CString& name) const {
    for (const boost::regex& pattern : m_patterns)
        if (boost::regex_match(name.str(), pattern)) return true;
    return false;
}

// ---- well-group object ----

CWellGroupObj::CWellGroupObj(const CString& name) : CVisObject("WellGroup", name) {}

// Null while detached or under another kind of object, so callers test it.
CModelGroupObj* CWellGroupObj::Owner() const { return dynamic_cast<CModelGroupObj*>(GetParent()); }

IModelGroupObj* CWellGroupObj::GetModelGroupObj() { return Owner(); }

IDVInterface* CWellGroupObj::QueryInterface(const CString& name) {
    if (name == "IModelWell") return static_cast<IModelWell*>(this);
    return CVisObject::QueryInterface(name);
}

void CWellGroupObj::SetWellStatusSC(const CArray<int>& statuses) {
    m_statuses.assign(statuses.begin(), statuses.end());
}

void CWellGroupObj::SetWellTypeSC(const CArray<int>& types) { m_types.assign(types.begin(), types.end()); }

// The text is kept as given for WriteSettings, next to the patterns made from it; both change
// together.
void CWellGroupObj::SetWellNameSC(const CString& condition) {
    m_nameText = condition;
    m_nameCondition = CWellNameCondition(condition);
}

// Index 0 holds the producers' names and 1 the injectors'. Being sets, they take a repeated name
// once, and erasing an absent one does nothing.
void CWellGroupObj::EnableProduceProfileDivide(const CString& perfDynName, bool enable) {
    if (enable)
        m_divide[0].insert(perfDynName);
    else
        m_divide[0].erase(perfDynName);
}

void CWellGroupObj::EnableInjectorProfileDivide(const CString& perfDynName, bool enable) {
    if (enable)
        m_divide[1].insert(perfDynName);
    else
        m_divide[1].erase(perfDynName);
}

CWellGroupObj::DisplaySettings CWellGroupObj::GetDisplaySettings() const {
    DisplaySettings settings;
    settings.showConnections = m_showConnections;
    settings.showLabels = m_showLabels;
    settings.showWellStatus = m_showWellStatus;
    settings.showProfile = m_showProfile;
    settings.showTestProfile = m_showTestProfile;
    settings.heightFactor = m_heightFactor;
    settings.widthFactor = m_widthFactor;
    settings.levelOfDetails = m_levelOfDetails;
    settings.testProfileSurfOpacity = m_testProfileOpacity;
    settings.simProfileSurfOpacity = m_simProfileOpacity;
    return settings;
}

CWellGroupObj::ProfileSettings CWellGroupObj::GetProfileSettings() const {
    ProfileSettings settings;
    for (int kind = 0; kind < 2; ++kind) {
        settings.perfName[kind] = m_perfName[kind];
        settings.testPerfName[kind] = m_testPerfName[kind];
        settings.divide[kind] = m_divide[kind];
    }
    settings.angle = m_profileAngle;
    settings.widthFactor = m_profileWidthFactor;
    settings.testDateDelta = m_testDateDelta;
    return settings;
}

int CWellGroupObj::GetActiveTimeStep() const {
    CModelGroupObj* owner = Owner();
    return owner ? owner->GetActiveTimeStep() : -1;
}

// True as soon as one perforated cell of the well is selected in the result for m_scResultType; a
// well without perforations fails.
bool CWellGroupObj::PassesCellCondition(const CModelGroupObj& owner, const ktWellCollection& wells, int w) const {
    // Kinds other than 0 to 3 select no cell.
    const ktSCResult* result = owner.GetSelection().GetResult(m_scResultType);
    AUptr<ktGrid> grid = owner.GetGrid();
    if (!result || grid.IsEmpty()) return false;
    const AUptrArray<int> dims = grid->GetDims();
    for (int s = 0; s < wells.GetTotalPerfs(w); ++s) {
        const int i = wells.GetCellNaturalIIndex(w, s), j = wells.GetCellNaturalJIndex(w, s),
                  k = wells.GetCellNaturalKIndex(w, s);
        // Perforations outside the grid are passed over before the index is computed: with dims
        // 10, 10, 5 a k of 5 is already outside.
        if (i < 0 || i >= dims[0] || j < 0 || j >= dims[1] || k < 0 || k >= dims[2]) continue;
        // The result is indexed by active position, so the natural index is converted first;
        // positions outside its range are skipped below.
        const int position = grid->CellNaturalIndex2GBDESCIndex(grid->GetCellNaturalIndex(i, j, k));
        if (position >= 0 && position < result->GetNCells() && result->IsSel(position)) return true;
    }
    return false;
}

// Returns the wells of the active step with their flags, the unselected ones too, so a caller
// looks at shown. The list is empty without a parent display, a well manager, an active step or a
// valid collection.
std::vector<CWellGroupObj::WellView> CWellGroupObj::GetWells() const {
    std::vector<WellView> views;
    CModelGroupObj* owner = Owner();
    if (!owner) return views;
    AUptr<ktWellManager> manager = owner->GetWellManager();
    const int timeStep = owner->GetActiveTimeStep();
    if (manager.IsEmpty() || timeStep < 0) return views;
    AUptr<ktWellCollection> wells = manager->FindWellCollection(timeStep);
    // The values of a collection whose tables do not fit mean nothing.
    if (wells.IsEmpty() || !wells->IsValid()) return views;
    AUptr<ktTestWellCollection> tests = manager->GetTestWellManager();
    const ktTime stepDate = owner->GetTimeAnimate().GetActiveTime();

    for (int w = 0; w < wells->GetTotalWells(); ++w) {
        WellView view;
        view.name = wells->GetWellName(w);
        view.label = manager->GetWellNickName(view.name);
        view.type = wells->GetWellType(w);
        view.status = wells->GetWellStatus(w);

        bool selected = true;
        // Enabled conditions must all hold, and a failed one stops the later ones. Displaying all
        // wells bypasses them but not the visibility flag below.
        if (!m_displayAllWells) {
            if (selected && m_scResultEnabled) selected = PassesCellCondition(*owner, *wells, w);
            if (selected && m_statusEnabled)
                selected = std::find(m_statuses.begin(), m_statuses.end(), view.status) != m_statuses.end();
            if (selected && m_typeEnabled)
                selected = std::find(m_types.begin(), m_types.end(), view.type) != m_types.end();
            // Either the well's name or its label may fit.
            if (selected && m_nameEnabled)
                selected = m_nameCondition.Matches(view.name) || m_nameCondition.Matches(view.label);
        }
        view.selected = selected;
        // A well without an entry counts as visible; only a stored false hides it.
        auto visible = m_wellVisible.find(view.name);
        view.visible = visible == m_wellVisible.end() || visible->second;
        view.shown = view.selected && view.visible;

        // A well with no assigned test well is looked up under its own name.
        auto testName = m_testWellNames.find(view.name);
        view.testWellName = testName == m_testWellNames.end() ? view.name : testName->second;
        if (!tests.IsEmpty()) {
            AUptr<ktTestWell> test = tests->Find(view.testWellName);
            if (!test.IsEmpty() && test->GetTotalTimeSteps() > 0) {
                // A well that is not producing is matched against injector tests, whatever its
                // type.
                const auto kind = wells->IsProducingWell(w) ? ktTestWellTimeStep::Producer
                                                             : ktTestWellTimeStep::Injector;
                // The allowed distance from the step date is held in days and passed in seconds:
                // 30 becomes 2592000.
                AUptr<ktTestWellTimeStep> near = test->FindNear(kind, stepDate, m_testDateDelta * 86400.0);
                if (!near.IsEmpty()) {
                    view.hasTest = true;
                    view.testDate = near->GetTime();
                }
            }
        }
        views.push_back(view);
    }
    return views;
}

void CWellGroupObj::WriteSettings(nlohmann::json& out) const {
    out["display"] = {{"showConnections", m_showConnections},
                      {"showLabels", m_showLabels},
                      {"showWellStatus", m_showWellStatus},
                      {"showProfile", m_showProfile},
                      {"showTestProfile", m_showTestProfile},
                      {"heightFactor", m_heightFactor},
                      {"widthFactor", m_widthFactor},
                      {"levelOfDetails", m_levelOfDetails},
                      {"testProfileSurfOpacity", m_testProfileOpacity},
                      {"simProfileSurfOpacity", m_simProfileOpacity}};
    // Written beside the raw text to show how it was split.
    nlohmann::json patterns = nlohmann::json::array();
    for (const CString& p : m_nameCondition.GetPatterns()) patterns.push_back(p.str());
    out["selection"] = {{"displayAllWells", m_displayAllWells},
                        {"scResultTypeEnabled", m_scResultEnabled},
                        {"scResultType", m_scResultType},
                        {"wellStatusEnabled", m_statusEnabled},
                        {"wellStatus", m_statuses},
                        {"wellTypeEnabled", m_typeEnabled},
                        {"wellType", m_types},
                        {"wellNameEnabled", m_nameEnabled},
                        {"wellName", m_nameText.str()},
                        {"wellNamePatterns", patterns}};
    auto names = [](const std::set<CString>& set) {
        nlohmann::json list = nlohmann::json::array();
        for (const CString& name : set) list.push_back(name.str());
        return list;
    };
    out["profile"] = {{"producePerfName", m_perfName[0].str()},
                      {"injectorPerfName", m_perfName[1].str()},
                      {"produceTestPerfName", m_testPerfName[0].str()},
                      {"injectorTestPerfName", m_testPerfName[1].str()},
                      {"angle", m_profileAngle},
                      {"widthFactor", m_profileWidthFactor},
                      {"testDateDelta", m_testDateDelta},
                      {"produceDivide", names(m_divide[0])},
                      {"injectorDivide", names(m_divide[1])}};

    out["timeStep"] = GetActiveTimeStep();
    nlohmann::json wells = nlohmann::json::array();
    for (const WellView& view : GetWells()) {
        // The test date is null unless a test was found near the step date; the test well's name
        // is written either way.
        wells.push_back({{"name", view.name.str()},
                         {"label", view.label.str()},
                         {"type", view.type},
                         {"status", view.status},
                         {"selected", view.selected},
                         {"visible", view.visible},
                         {"shown", view.shown},
                         {"testWell", view.testWellName.str()},
                         {"testDate", view.hasTest ? nlohmann::json(view.testDate.ToString().str())
                                                   : nlohmann::json()}});
    }
    out["wells"] = wells;
}
