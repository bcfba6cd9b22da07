/*
 * Walks a model store from the outside in and builds one JSON value from what it finds: models,
 * then each model's grids, summary, property managers and well managers, and after them the
 * ensembles. Each helper takes one store object by const reference and returns its JSON, which the
 * caller moves into its own. An absent optional part, such as a grid or summary, becomes null,
 * while an empty list stays an empty array. Texts are copied as the store holds them, so
 * ConvertStateTextsToUtf8 has to run over the finished value before it is written out as text.
 */
#include "StoreState.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "TextOut.h"
#include "ktModel.h"

using nlohmann::json;

namespace {

// The parameter is a plain pointer to the compiler, so the caller must pass at least three values.
// Floats are widened to double in the JSON value.
json Triple(const float v[3]) { return json::array({v[0], v[1], v[2]}); }
json Triple(const int v[3]) { return json::array({v[0], v[1], v[2]}); }

// The connections of a local grid to other local grids: per other grid its
// name and the count.
json LocalGridConnectionsState(const ktLocalGrid& local) {
    // Started as an array, because a default json is null and would stay null for a grid without
    // connections.
    json out = json::array();
    for (const ktLocalGrid::LocalGridConnections& c : local.GetLocalGridConnections())
        out.push_back({{"localGrid", c.otherGrid.str()}, {"count", c.connections.GetCount()}});
    return out;
}

json GridState(const ktGrid& grid) {
    // A default json is null and turns into an object at the first named assignment. The library's
    // default object sorts its keys, so the order of these assignments does not show in the text.
    json out;
    out["name"] = grid.GetName().str();
    out["valid"] = grid.IsValid();
    // The array handle is kept in a local so that it can be tested before its three entries are
    // read; a grid without dimensions gives null.
    AUptrArray<int> dims = grid.GetDims();
    if (dims)
        out["dims"] = json::array({dims[0], dims[1], dims[2]});
    else
        out["dims"] = nullptr;
    out["totalCells"] = grid.GetTotalCells();
    out["activeCells"] = grid.GetCells();
    out["coordsSize"] = grid.GetCoordsSize();
    // Row 0 receives the minimum and row 1 the maximum; the index range below has the same layout.
    float coords[2][3];
    grid.GetCoordsMinMax(coords);
    out["coordsMin"] = Triple(coords[0]);
    out["coordsMax"] = Triple(coords[1]);
    int natural[2][3];
    grid.GetCellNaturalIndexMinMax(natural);
    out["naturalIndexMin"] = Triple(natural[0]);
    out["naturalIndexMax"] = Triple(natural[1]);
    return out;
}

// Minimum, maximum and sum of the values; NaN values are left out.
template <class T>
void AddStatistics(const T* values, int count, json& out) {
    // Set once a value has been taken. Until then min and max hold only their zero start, which
    // must not take part in the comparisons: for 5 and 7 the minimum would come out as 0.
    bool any = false;
    T min{}, max{};
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        T v = values[i];
        // Every comparison with NaN is false, so a NaN taken first would stay as both extremes,
        // and one anywhere would spoil the sum. NaN, 3, 1 gives minimum 1, maximum 3 and sum 4.
        // The cast lets integers share the test.
        if (std::isnan(static_cast<double>(v))) continue;
        if (!any || v < min) min = v;
        if (!any || v > max) max = v;
        // Summed in double, so that large integer properties do not overflow int.
        sum += static_cast<double>(v);
        any = true;
    }
    // With no value counted the extremes are null and the sum is 0. The extremes keep the kind of
    // T, so integers are written as integers, while the sum is a floating-point number.
    out["min"] = any ? json(min) : json(nullptr);
    out["max"] = any ? json(max) : json(nullptr);
    out["sum"] = sum;
}

json PropertyState(const ktProperty& property) {
    json out;
    out["name"] = property.GetName().str();
    out["unit"] = property.GetUnit().str();
    out["timeStep"] = property.GetTimeStep();
    out["dataType"] = static_cast<int>(property.GetDataType());
    out["count"] = property.GetDataCount();
    AUptrArray<char> data = property.GetData();
    // Missing data or a negative count gives 0, so the loop in AddStatistics never touches the
    // pointer. The "count" entry above still shows the number the property reported.
    int count = data ? std::max(property.GetDataCount(), 0) : 0;
    // Every type other than IntType is read as float, so a further data type of another width
    // needs its own branch here.
    if (property.GetDataType() == ktProperty::IntType)
        AddStatistics(data.as<int>(), count, out);
    else
        AddStatistics(data.as<float>(), count, out);
    return out;
}

// Collections and their properties keep the manager's index order. Each index below the reported
// count must yield an object, as the results are dereferenced directly.
json PropertyManagerState(const ktPropertyManager& manager) {
    json out;
    out["id"] = manager.GetObjID().str();
    out["totalTimeSteps"] = manager.GetTotalTimeSteps();
    json collections = json::array();
    for (int c = 0; c < manager.GetPropertyCollectionCount(); ++c) {
        AUptr<ktPropertyCollection> collection = manager.GetPropertyCollectionAt(c);
        json entry;
        entry["timeStep"] = collection->GetTimeStep();
        entry["time"] = collection->GetTime().ToString().str();
        json properties = json::array();
        for (int p = 0; p < collection->GetPropertyCount(); ++p)
            properties.push_back(PropertyState(*collection->GetPropertyAt(p)));
        // Moved rather than copied, since the nested arrays can be large; `properties` is not used
        // again before the next pass makes a new one.
        entry["properties"] = std::move(properties);
        collections.push_back(std::move(entry));
    }
    out["collections"] = std::move(collections);
    return out;
}

// The manager is passed along because nicknames are looked up there by well name; all else comes
// from the collection.
json WellCollectionState(const ktWellCollection& wells, const ktWellManager& manager) {
    json out;
    out["timeStep"] = wells.GetTimeStep();
    out["valid"] = wells.IsValid();
    out["time"] = wells.GetTime().ToString().str();
    out["totalWells"] = wells.GetTotalWells();
    json wellDyn = json::array(), perfDyn = json::array();
    // The JSON library turns a braced list of pairs that each begin with a string into an object,
    // so an entry has the keys "name" and "unit".
    for (int j = 0; j < wells.GetTotalWellDynValues(); ++j)
        wellDyn.push_back({{"name", wells.GetWellDynName(j).str()}, {"unit", wells.GetWellDynUnit(j).str()}});
    for (int j = 0; j < wells.GetTotalPerfDynValues(); ++j)
        perfDyn.push_back({{"name", wells.GetPerfDynName(j).str()}, {"unit", wells.GetPerfDynUnit(j).str()}});
    out["wellDynValues"] = std::move(wellDyn);
    out["perfDynValues"] = std::move(perfDyn);
    // Stays an empty array for an invalid collection, although "totalWells" may then be above 0.
    json list = json::array();
    // The tables of an invalid collection do not cover its wells.
    for (int w = 0; wells.IsValid() && w < wells.GetTotalWells(); ++w) {
        json well;
        CString name = wells.GetWellName(w);
        well["name"] = name.str();
        well["nickName"] = manager.GetWellNickName(name).str();
        // Without a perforation number these calls give the cell of the well itself; the
        // perforations below pass `s` as well.
        well["cell"] = json::array(
            {wells.GetCellNaturalIIndex(w), wells.GetCellNaturalJIndex(w), wells.GetCellNaturalKIndex(w)});
        well["type"] = wells.GetWellType(w);
        well["typeDescription"] = wells.GetWellTypeDescription(w).str();
        well["status"] = wells.GetWellStatus(w);
        json values = json::array();
        // Values are matched to names by position: dynValues[2] belongs to wellDynValues[2]. Both
        // loops must therefore run over the same count in the same order.
        for (int j = 0; j < wells.GetTotalWellDynValues(); ++j) values.push_back(wells.GetWellDynValue(w, j));
        well["dynValues"] = std::move(values);
        json perfs = json::array();
        for (int s = 0; s < wells.GetTotalPerfs(w); ++s) {
            json perf;
            perf["localIndex"] = wells.GetPerfLocalIndex(w, s);
            perf["cell"] = json::array({wells.GetCellNaturalIIndex(w, s), wells.GetCellNaturalJIndex(w, s),
                                        wells.GetCellNaturalKIndex(w, s)});
            perf["status"] = wells.GetPerfStatus(w, s);
            // Matched by position in the same way, here to the entries of perfDynValues.
            json perfValues = json::array();
            for (int j = 0; j < wells.GetTotalPerfDynValues(); ++j)
                perfValues.push_back(wells.GetPerfDynValue(w, s, j));
            perf["dynValues"] = std::move(perfValues);
            perfs.push_back(std::move(perf));
        }
        well["perfs"] = std::move(perfs);
        list.push_back(std::move(well));
    }
    out["wells"] = std::move(list);
    return out;
}

// Nests wells, their tests in time step order, and each test's sections. Names and units of the
// profile data are listed once per test, and the sections carry bare numbers.
json TestWellsState(const ktTestWellCollection& testWells) {
    json out = json::array();
    for (int w = 0; w < testWells.GetTotalWells(); ++w) {
        AUptr<ktTestWell> well = testWells.GetWellAt(w);
        json tests = json::array();
        for (int t = 0; t < well->GetTotalTimeSteps(); ++t) {
            AUptr<ktTestWellTimeStep> test = well->GetTimeStepAt(t);
            json entry;
            entry["time"] = test->GetTime().ToString().str();
            entry["type"] = static_cast<int>(test->GetType());
            json data = json::array();
            for (int i = 0; i < test->GetProfileDataCount(); ++i)
                data.push_back(
                    {{"name", test->GetProfileDataNameAt(i).str()}, {"unit", test->GetProfileDataUnitAt(i).str()}});
            entry["profileData"] = std::move(data);
            json sections = json::array();
            for (int s = 0; s < test->GetLayerSectionCount(); ++s) {
                AUptr<ktTestWellLayerSection> section = test->GetLayerSectionAt(s);
                json values = json::array();
                AUptrArray<float> v = section->GetProfileData();
                // A section without an array gives an empty list, whatever count it reports.
                for (int i = 0; v && i < section->GetProfileDataCount(); ++i) values.push_back(v[i]);
                sections.push_back({{"top", section->GetTop()}, {"bottom", section->GetBottom()}, {"values", values}});
            }
            entry["sections"] = std::move(sections);
            tests.push_back(std::move(entry));
        }
        out.push_back({{"name", well->GetName().str()}, {"tests", std::move(tests)}});
    }
    return out;
}

json WellManagerState(const ktWellManager& manager) {
    json out;
    out["id"] = manager.GetObjID().str();
    json collections = json::array();
    for (int c = 0; c < manager.GetWellCollectionCount(); ++c)
        collections.push_back(WellCollectionState(*manager.GetWellCollectionAt(c), manager));
    out["wellCollections"] = std::move(collections);
    // Sorted by well name, so the text does not depend on hashing.
    std::vector<std::pair<std::string, std::string>> nickNames;
    // The pairs are copied out because the map's own iteration order is unspecified and cannot be
    // sorted in place.
    for (const auto& entry : manager.GetWellNickNames()) nickNames.emplace_back(entry.first.str(), entry.second.str());
    std::sort(nickNames.begin(), nickNames.end());
    // An object from the start, so a manager without nicknames gives {} and not null.
    json names = json::object();
    for (const auto& entry : nickNames) names[entry.first] = entry.second;
    out["nickNames"] = std::move(names);
    AUptr<ktTestWellCollection> testWells = manager.GetTestWellManager();
    // Null means that the manager has no test well collection; an empty array means that it has
    // one without wells.
    out["testWells"] = testWells ? TestWellsState(*testWells) : json(nullptr);
    return out;
}

json SummaryState(const ktSummary& summary, const StoreStateOptions& options) {
    json out;
    out["case"] = summary.GetCaseName().str();
    out["startDate"] = summary.GetStartDate().ToString().str();
    out["steps"] = summary.GetStepCount();
    out["vectorCount"] = summary.GetVectorCount();
    // The step count guards front() and back(), which must not be called on an empty list. With a
    // single step both days are the same.
    out["firstDay"] = summary.GetStepCount() ? json(summary.GetDays().front()) : json(nullptr);
    out["lastDay"] = summary.GetStepCount() ? json(summary.GetDays().back()) : json(nullptr);
    out["loadedVectors"] = summary.GetLoadedCount();
    // When the option is off the key is left out altogether, not set to null; "vectorCount" is
    // there either way.
    if (options.summaryVectors) {
        json vectors = json::array();
        for (int v = 0; v < summary.GetVectorCount(); ++v)
            vectors.push_back({{"key", summary.GetVector(v).key.str()}, {"unit", summary.GetVector(v).unit.str()}});
        out["vectors"] = std::move(vectors);
    }
    return out;
}

json EnsembleState(const ktEnsemble& ensemble) {
    json out;
    out["id"] = ensemble.GetObjID().str();
    json names = json::array();
    for (const CString& name : ensemble.GetParameterNames()) names.push_back(name.str());
    out["parameters"] = std::move(names);
    json realisations = json::array();
    for (int r = 0; r < ensemble.GetRealisationCount(); ++r) {
        const ktRealisation& real = ensemble.GetRealisation(r);
        json parameters = json::object();
        for (const auto& entry : real.parameters) parameters[entry.first.str()] = entry.second;
        // A realisation without a summary still gets every key, with a null case and counts of 0,
        // so a reader need not test for missing ones.
        realisations.push_back({{"name", real.name.str()},
                                {"case", real.summary ? json(real.summary->GetCaseName().str()) : json(nullptr)},
                                {"steps", real.summary ? real.summary->GetStepCount() : 0},
                                {"vectorCount", real.summary ? real.summary->GetVectorCount() : 0},
                                {"parameters", std::move(parameters)}});
    }
    out["realisations"] = std::move(realisations);
    out["loadedBytes"] = ensemble.GetLoadedBytes();
    return out;
}

}  // namespace

// Default options leave out the list of summary vectors.
void WriteStoreState(const ktModelManager& store, json& out) { WriteStoreState(store, out, StoreStateOptions()); }

void WriteStoreState(const ktModelManager& store, json& out, const StoreStateOptions& options) {
    json models = json::array();
    for (int m = 0; m < store.GetModelCount(); ++m) {
        AUptr<ktModel> model = store.GetModelAt(m);
        json entry;
        entry["id"] = model->GetObjID().str();
        entry["name"] = model->GetModelName().str();
        AUptr<ktGrid> grid = model->GetGrid();
        // Both arms are made json because the conditional operator needs one common type; the same
        // holds for the optional entries below.
        entry["grid"] = grid ? GridState(*grid) : json(nullptr);
        entry["startDate"] = model->HasStartDate() ? json(model->GetStartDate().ToString().str()) : json(nullptr);
        entry["mapAxes"] = model->GetMapAxes().empty() ? json(nullptr) : json(model->GetMapAxes());
        entry["gridUnit"] = model->GetGridUnit().IsEmpty() ? json(nullptr) : json(model->GetGridUnit().str());
        json localGrids = json::array();
        for (int l = 0; l < model->GetLocalGridCount(); ++l) {
            AUptr<ktLocalGrid> local = model->GetLocalGrid(l);
            const int* dims = local->GetGrid()->GetDims().get();
            // The inner braces of "dims" hold plain numbers, so they become an array and not an
            // object.
            localGrids.push_back({{"name", local->GetName().str()},
                                  {"dims", {dims[0], dims[1], dims[2]}},
                                  {"cells", local->GetGrid()->GetCells()},
                                  {"hostCells", local->GetRefinedHostCells().size()},
                                  {"nonNeighbourConnections", local->GetOwnConnections().GetCount()},
                                  {"hostConnections", local->GetHostConnections().GetCount()},
                                  {"localGridConnections", LocalGridConnectionsState(*local)}});
        }
        entry["localGrids"] = std::move(localGrids);
        entry["nonNeighbourConnections"] = model->GetNonNeighbourConnections().GetCount();
        AUptr<ktSummary> summary = model->GetSummary();
        entry["summary"] = summary ? SummaryState(*summary, options) : json(nullptr);
        json propertyManagers = json::array();
        for (int p = 0; p < model->GetPropertyManagerCount(); ++p)
            propertyManagers.push_back(PropertyManagerState(*model->GetPropertyManager(p)));
        entry["propertyManagers"] = std::move(propertyManagers);
        json wellManagers = json::array();
        for (int w = 0; w < model->GetWellManagerCount(); ++w)
            wellManagers.push_back(WellManagerState(*model->GetWellManager(w)));
        entry["wellManagers"] = std::move(wellManagers);
        models.push_back(std::move(entry));
    }
    // Whatever the caller's value held is dropped here. As the models are gathered in a local
    // first, an exception raised while reading them leaves that value untouched.
    out = json::object();
    out["models"] = std::move(models);
    // Only a store that holds ensembles lists them: the state of every
    // other store stays as it was.
    if (store.GetEnsembleCount() == 0) return;
    json ensembles = json::array();
    for (int e = 0; e < store.GetEnsembleCount(); ++e) ensembles.push_back(EnsembleState(*store.GetEnsembleAt(e)));
    out["ensembles"] = std::move(ensembles);
}

// Works in place and recurses through arrays and objects; numbers, booleans and null match no
// branch and stay as they are.
void ConvertStateTextsToUtf8(json& value) {
    if (value.is_string()) {
        std::string& text = value.get_ref<std::string&>();
        // Text that is already UTF-8 is skipped, so a second run over the same value changes no
        // string.
        if (!AfxIsUtf8(text)) text = AfxTextToUtf8(text);
    } else if (value.is_array()) {
        for (json& item : value) ConvertStateTextsToUtf8(item);
    } else if (value.is_object()) {
        // Values can be changed in place but keys cannot, so the object is rebuilt only if at
        // least one key is not UTF-8.
        bool keysValid = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            // Stands before the key test and does not depend on it: each value is converted even
            // after a bad key has been found.
            ConvertStateTextsToUtf8(it.value());
            keysValid = keysValid && AfxIsUtf8(it.key());
        }
        if (keysValid) return;
        json converted = json::object();
        // The values were converted by the loop above and are only moved over. Should two keys
        // become the same text, the later one replaces the earlier.
        for (auto it = value.begin(); it != value.end(); ++it) converted[AfxTextToUtf8(it.key())] = std::move(it.value());
        value = std::move(converted);
    }
}
