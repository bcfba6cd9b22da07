#include "CommandInverse.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <set>

#include <nlohmann/json.hpp>

#include "ktPairTable.h"

namespace serve {

namespace {

using json = nlohmann::json;

// How a value of the state JSON is written as the pair's text, as the
// command's pair table decodes it.
std::string Text(const json& value);

std::string Number(const json& value) {
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    if (value.is_number_integer()) return std::to_string(value.get<long long>());
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", value.get<double>());
    return text;
}

std::string Text(const json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (!value.is_array()) return Number(value);
    std::string out = "{";
    for (size_t i = 0; i < value.size(); ++i) out += (i ? "," : "") + Number(value[i]);
    return out + "}";
}

// "2020/01/01", the state's form of a date, as "ActiveTime" takes it.
std::optional<std::string> DateText(const json& value) {
    int y = 0, m = 0, d = 0;
    if (!value.is_string() || std::sscanf(value.get<std::string>().c_str(), "%d/%d/%d", &y, &m, &d) != 3)
        return std::nullopt;
    return "{" + std::to_string(y) + "," + std::to_string(m) + "," + std::to_string(d) + "}";
}

// The member `key` of an object, or null (never a copy).
const json* Member(const json* node, const char* key) {
    if (!node || !node->is_object()) return nullptr;
    auto it = node->find(key);
    return it == node->end() ? nullptr : &*it;
}

const json* FindObject(const json& node, const std::string& name) {
    if (node.value("name", "") == name && node.contains("kind")) return &node;
    if (const json* children = Member(&node, "children"))
        for (const json& child : *children)
            if (const json* found = FindObject(child, name)) return found;
    return nullptr;
}

// The value of an identification pair, or empty.
std::string IdOf(const PairTexts& ids, const char* pair) {
    for (const auto& [name, value] : ids)
        if (name == pair) return value;
    return std::string();
}

// The entry of that "name" in an array of the state, or null.
const json* Named(const json* list, const std::string& name, const char* key = "name") {
    if (!list || !list->is_array()) return nullptr;
    for (const json& entry : *list)
        if (entry.value(key, "") == name) return &entry;
    return nullptr;
}

// What a rule reads from: the active viewer, or an object of its tree named
// by an identification pair; the plot, its series or its value axis that
// "PlotID", "CurveID" and "AxisID" name.
struct Where {
    const json* state = nullptr;
    const json* viewer = nullptr;
    const PairTexts* ids = nullptr;
    const json* Object(const char* idPair) const {
        const json* tree = Member(Member(viewer, "topObject"), "objectTree");
        for (const auto& [name, value] : *ids)
            if (name == idPair && tree) return FindObject(*tree, value);
        return nullptr;
    }
    const json* Plot() const { return Named(Member(state, "plots"), IdOf(*ids, "PlotID")); }
    const json* Series() const { return Named(Member(Plot(), "series"), IdOf(*ids, "CurveID")); }
    const json* PlotAxis() const { return Named(Member(Plot(), "axes"), IdOf(*ids, "AxisID"), "side"); }
};

std::optional<std::string> At(const json* node, const char* pointer) {
    if (!node || !pointer) return std::nullopt;
    const json::json_pointer path(pointer);
    if (!node->contains(path) || node->at(path).is_null()) return std::nullopt;
    return Text(node->at(path));
}

// A series' place among its plot's series.
std::optional<std::string> SeriesIndex(const Where& w) {
    const json* series = Member(w.Plot(), "series");
    const json* found = w.Series();
    for (size_t i = 0; found && series && i < series->size(); ++i)
        if (&(*series)[i] == found) return std::to_string(i);
    return std::nullopt;
}

// The threshold of the command's property in its display, or null.
const json* ThresholdOf(const Where& w) {
    const json* display = w.Object("ModelGroupObjID");
    if (!display) return nullptr;
    std::string name, type;
    for (const auto& [pair, value] : *w.ids) {
        if (pair == "PropertyName") name = value;
        if (pair == "PropertyType") type = value;
    }
    const json* thresholds = Member(Member(Member(display, "settings"), "threshold"), "thresholds");
    if (!thresholds || !thresholds->is_array()) return nullptr;
    for (const json& t : *thresholds)
        if (t.value("name", "") == name && t.value("type", "") == type) return &t;
    return nullptr;
}

// A rotation adds its angles: the opposite angles take it back.
std::optional<std::string> Opposite(const std::string& value) {
    std::string out = "{", inner = value;
    if (inner.size() >= 2 && inner.front() == '{' && inner.back() == '}') inner = inner.substr(1, inner.size() - 2);
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t comma = inner.find(',', start);
        char* end = nullptr;
        const std::string item = inner.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const double angle = std::strtod(item.c_str(), &end);
        if (end == item.c_str() || !std::isfinite(angle)) return std::nullopt;
        out += (i ? "," : "") + Number(json(-angle));
        if (comma == std::string::npos && i < 2) return std::nullopt;
        start = comma + 1;
    }
    return out + "}";
}

// What a pair's read-back starts from (its scope, see ktReadBack).
const json* ScopeOf(const Where& w, const char* scope) {
    if (!scope) return nullptr;
    const std::string name = scope;
    if (name == "viewer") return w.viewer;
    if (name == "plot") return w.Plot();
    if (name == "series") return w.Series();
    if (name == "plotAxis") return w.PlotAxis();
    if (name == "threshold") return ThresholdOf(w);
    return w.Object(scope);
}

// An IJK box never set is the whole grid of the display's model.
std::optional<std::string> BoxOrGrid(const Where& w, const json* display, const char* pointer) {
    const json* settings = Member(display, "settings");
    const json* set = Member(settings, "ijkExtentsSet");
    if (!set || set->get<bool>()) return At(display, pointer);
    const json* model = Member(settings, "model");
    const json* models = Member(Member(w.state, "modelStore"), "models");
    for (size_t m = 0; model && models && m < models->size(); ++m) {
        const json& entry = (*models)[m];
        if (entry.value("id", "") != model->get<std::string>()) continue;
        const json* dims = Member(Member(&entry, "grid"), "dims");
        if (!dims || dims->size() != 3) return std::nullopt;
        json box = json::array();
        for (const json& n : *dims) box.insert(box.end(), {0, n.get<int>() - 1});
        return Text(box);
    }
    return std::nullopt;
}

// The value at a JSON pointer below a node, or null (also when it is null).
const json* ValueAt(const json* node, const char* pointer) {
    if (!node || !pointer) return nullptr;
    const json::json_pointer path(pointer);
    if (!node->contains(path) || node->at(path).is_null()) return nullptr;
    return &node->at(path);
}

// The value a pair had before the command ran, as its table says it is
// read back (`value` is what the command gives it); nullopt when it cannot
// be.
std::optional<std::string> ReadBackOf(const ktReadBack& back, const Where& w, const std::string& value) {
    const json* node = ScopeOf(w, back.scope);
    switch (back.form) {
        case ktReadBack::None: return std::nullopt;
        case ktReadBack::Opposite: return Opposite(value);
        case ktReadBack::Value: return At(node, back.pointer);
        case ktReadBack::Date: {
            const json* date = ValueAt(node, back.pointer);
            return date ? DateText(*date) : std::nullopt;
        }
        case ktReadBack::BoxOrGrid: return node && back.pointer ? BoxOrGrid(w, node, back.pointer) : std::nullopt;
        case ktReadBack::Cursor: {
            const json* cursor = ValueAt(node, back.pointer);
            if (!cursor || !cursor->is_object()) return std::nullopt;
            const std::string viewer = cursor->value("viewer", ""), display = cursor->value("display", "");
            return viewer.empty() || display.empty() ? std::string("{}") : "{" + viewer + "," + display + "}";
        }
        case ktReadBack::Position: return SeriesIndex(w);
    }
    return std::nullopt;
}

// The declaration of a property pair of a command class, or null.
const ktPairDecl* PropOf(const std::string& className, const std::string& pair) {
    const ktCommandPairs* pairs = FindCommandPairs(CString(className));
    return pairs ? pairs->FindProp(CString(pair)) : nullptr;
}

// The action that clears the range a pair belongs to (the pair itself when
// it is that action: the ends of the class name it), or null.
const char* RangeClearOf(const std::string& className, const std::string& pair) {
    const ktCommandPairs* pairs = FindCommandPairs(CString(className));
    if (!pairs) return nullptr;
    for (const ktPairDecl& decl : pairs->props) {
        if (!decl.readBack.clearedBy) continue;
        if (pair == decl.name || pair == decl.readBack.clearedBy) return decl.readBack.clearedBy;
    }
    return nullptr;
}

// The pairs that give the range back, in the order they are to run: the
// clearing action, then each end that was set; nullopt when an end that
// was set cannot be read.
std::optional<PairTexts> RestoreRange(const std::string& className, const char* clear, const Where& w,
                                      std::vector<std::string>& pairsOfRange) {
    PairTexts pairs = {{clear, ""}};
    pairsOfRange = {clear};
    for (const ktPairDecl& decl : FindCommandPairs(CString(className))->props) {
        if (!decl.readBack.clearedBy || std::string(decl.readBack.clearedBy) != clear) continue;
        pairsOfRange.push_back(decl.name);
        const json* node = ScopeOf(w, decl.readBack.scope);
        if (!node) return std::nullopt;
        if (!ValueAt(node, decl.readBack.pointer)) continue;
        const std::optional<std::string> text = ReadBackOf(decl.readBack, w, std::string());
        if (!text) return std::nullopt;
        pairs.emplace_back(decl.name, *text);
    }
    return pairs;
}

// The time cursor: back to its date (which moves a followed display back to
// its step), or hidden again.
std::optional<PageCommand> CursorInverse(const PageCommand& command, const Where& w) {
    const json* plot = w.Plot();
    const json* cursor = Member(plot, "cursor");
    if (!cursor) return std::nullopt;
    const json* date = Member(cursor, "date");
    PageCommand inverse{command.className, command.ids, {}};
    if (date && !date->is_null()) {
        const std::optional<std::string> text = DateText(*date);
        if (!text) return std::nullopt;
        inverse.props = {{"Date", *text}};
    } else if (cursor->value("display", "").empty()) {
        inverse.props = {{"Hide", ""}};
    } else {
        return std::nullopt;  // a followed display without a step to go back to
    }
    return inverse;
}

// A removed series is added back with the values it had, at its place.
std::optional<PageCommand> AddSeriesBack(const PageCommand& command, const Where& w, std::string& why) {
    const json* series = w.Series();
    if (!series) return std::nullopt;
    const std::string kind = series->value("kind", "");
    PageCommand add{"", {{"PlotID", IdOf(command.ids, "PlotID")}, {"CurveID", IdOf(command.ids, "CurveID")}}, {}};
    if (kind == "Curve") {
        add.className = "ktCommandAddPlotCurve";
        add.ids.emplace_back("ModelID", series->value("model", ""));
        add.ids.emplace_back("Vector", series->value("vector", ""));
    } else if (kind == "Observed") {
        add.className = "ktCommandAddPlotObserved";
        add.ids.emplace_back("PathName", series->value("pathName", ""));
    } else if (kind == "CurveSet") {
        add.className = "ktCommandAddPlotCurveSet";
        const json* named = Member(series, "modelIDs");
        if (!named || named->empty()) {
            why = command.className + " cannot be undone: the cases of curve set \"" + IdOf(command.ids, "CurveID") +
                  "\" cannot be read back";
            return std::nullopt;
        }
        std::string models = "{";
        for (size_t i = 0; i < named->size(); ++i) models += (i ? "," : "") + (*named)[i].get<std::string>();
        add.ids.emplace_back("ModelID", models + "}");
        add.ids.emplace_back("Vector", series->value("vector", ""));
    } else {
        return std::nullopt;
    }
    // A series' settings as its settings command reads them back.
    for (const ktPairDecl& decl : FindCommandPairs(CString("ktCommandPlotCurveSet"))->props) {
        const ktReadBack& back = decl.readBack;
        if (back.form != ktReadBack::Value || !back.scope || std::string(back.scope) != "series") continue;
        const std::optional<std::string> value = At(series, decl.readBack.pointer);
        if (!value) return std::nullopt;
        add.props.emplace_back(decl.name, *value);
    }
    if (kind == "CurveSet") {
        std::string statistics = "{";
        const json* names = Member(series, "statistics");
        for (size_t i = 0; names && i < names->size(); ++i) statistics += (i ? "," : "") + (*names)[i].get<std::string>();
        add.props.emplace_back("Statistics", statistics + "}");
        add.props.emplace_back("ShowCases", series->value("showCases", true) ? "true" : "false");
        if (!series->value("parameterFile", "").empty())
            add.props.emplace_back("ParameterFile", series->value("parameterFile", ""));
        if (!series->value("parameter", "").empty()) add.props.emplace_back("Parameter", series->value("parameter", ""));
    }
    const std::optional<std::string> index = SeriesIndex(w);
    if (!index) return std::nullopt;
    add.props.emplace_back("Index", *index);
    return add;
}

// Commands undone by another command: an addition by the removal of what it
// added, a removed series by adding it back, the cursor by its own date.
std::optional<PageCommand> InverseByClass(const PageCommand& command, const Where& w, std::string& why,
                                          bool& handled) {
    handled = true;
    const std::string& name = command.className;
    const PairTexts series = {{"PlotID", IdOf(command.ids, "PlotID")}, {"CurveID", IdOf(command.ids, "CurveID")}};
    if (name == "ktCommandAddPlot") return PageCommand{"ktCommandRemovePlot", {{"PlotID", IdOf(command.ids, "PlotID")}}, {}};
    if (name == "ktCommandAddPlotCurve" || name == "ktCommandAddPlotObserved" || name == "ktCommandAddPlotCurveSet")
        return PageCommand{"ktCommandRemovePlotCurve", series, {}};
    if (name == "ktCommandRemovePlotCurve") {
        std::optional<PageCommand> add = AddSeriesBack(command, w, why);
        if (!add && why.empty())
            why = name + " cannot be undone: the series \"" + IdOf(command.ids, "CurveID") + "\" cannot be read back";
        return add;
    }
    if (name == "ktCommandRemovePlot") {
        why = name + " cannot be undone: a removed plot is not made again with its series";
        return std::nullopt;
    }
    // The viewer that was active before becomes the active one again.
    if (name == "ktCommandSetActiveViewer") {
        const json* active = Member(w.state, "activeViewer");
        if (active && active->is_string()) return PageCommand{name, {{"ViewerID", active->get<std::string>()}}, {}};
        why = name + " cannot be undone: no viewer was active before";
        return std::nullopt;
    }
    if (name == "ktCommandPlotCursorSet") {
        std::optional<PageCommand> inverse = CursorInverse(command, w);
        if (!inverse) why = name + " cannot be undone: the cursor's previous date cannot be read back";
        return inverse;
    }
    handled = false;
    return std::nullopt;
}

}  // namespace

json PageCommand::ToJson() const {
    json out = {{"class", className}, {"id", json::array()}, {"prop", json::array()}};
    for (const auto& [name, value] : ids) out["id"].push_back(json::array({name, value}));
    for (const auto& [name, value] : props) out["prop"].push_back(json::array({name, value}));
    return out;
}

std::optional<PageCommand> InverseOf(const PageCommand& command, const json& stateBefore, std::string& why) {
    Where where;
    where.state = &stateBefore;
    where.ids = &command.ids;
    const std::string active = stateBefore.value("activeViewer", json()).is_string()
                                   ? stateBefore["activeViewer"].get<std::string>()
                                   : std::string();
    if (const json* viewers = Member(&stateBefore, "viewers"))
        for (const json& viewer : *viewers)
            if (viewer.value("name", "") == active) where.viewer = &viewer;
    bool handled = false;
    std::optional<PageCommand> byClass = InverseByClass(command, where, why, handled);
    if (handled) return byClass;
    if (command.props.empty()) {
        why = command.className + " cannot be undone: it changes no setting that can be restored";
        return std::nullopt;
    }
    PageCommand inverse{command.className, command.ids, {}};
    std::set<std::string> done;
    // A threshold the command adds is taken back by removing it.
    if (command.className == "ktCommandThresholdSet" && !ThresholdOf(where)) {
        for (const auto& [name, value] : command.props)
            if (name == "AddThreshold") {
                inverse.props = {{"RemoveThreshold", ""}};
                return inverse;
            }
    }
    for (const auto& [name, value] : command.props) {
        if (command.className == "ktCommandThresholdSet" && name == "AddThreshold") continue;  // it exists
        if (const char* clear = RangeClearOf(command.className, name)) {
            if (done.count(clear)) continue;
            std::vector<std::string> pairsOfRange;
            const std::optional<PairTexts> restore = RestoreRange(command.className, clear, where, pairsOfRange);
            if (!restore) {
                why = command.className + " cannot be undone: the previous value of \"" + name +
                      "\" cannot be read back";
                return std::nullopt;
            }
            // Added backwards, as the pairs are turned round below.
            inverse.props.insert(inverse.props.end(), restore->rbegin(), restore->rend());
            done.insert(pairsOfRange.begin(), pairsOfRange.end());
            continue;
        }
        const ktPairDecl* decl = PropOf(command.className, name);
        // Each opposite rotation is needed: the angles add up.
        const bool adds = decl && decl->readBack.form == ktReadBack::Opposite;
        if (adds || !done.count(name)) {
            const std::optional<std::string> previous = decl ? ReadBackOf(decl->readBack, where, value) : std::nullopt;
            if (!previous) {
                why = command.className + " cannot be undone: the previous value of \"" + name +
                      "\" cannot be read back";
                return std::nullopt;
            }
            inverse.props.emplace_back(name, *previous);
            done.insert(name);
        }
    }
    // Restored in the opposite order, so that each pair ends as it was.
    std::reverse(inverse.props.begin(), inverse.props.end());
    return inverse;
}

}  // namespace serve
