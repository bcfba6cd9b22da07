#include "CommandInverse.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <set>

#include <nlohmann/json.hpp>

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

// What a rule reads from: the active viewer, or an object of its tree named
// by an identification pair.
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
};

// One pair whose previous value can be read back: its text, or nullopt.
struct ReadBack {
    const char* command;
    const char* pair;
    std::function<std::optional<std::string>(const Where&, const std::string& value)> read;
};

std::optional<std::string> At(const json* node, const char* pointer) {
    if (!node) return std::nullopt;
    const json::json_pointer path(pointer);
    if (!node->contains(path) || node->at(path).is_null()) return std::nullopt;
    return Text(node->at(path));
}

auto OfViewer(const char* pointer) {
    return [pointer](const Where& w, const std::string&) { return At(w.viewer, pointer); };
}
auto OfObject(const char* idPair, const char* pointer) {
    return [idPair, pointer](const Where& w, const std::string&) { return At(w.Object(idPair), pointer); };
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

const ReadBack kReadBacks[] = {
    {"ktCommandViewerSet", "Perspective", OfViewer("/camera/perspective")},
    {"ktCommandViewerSet", "Lighting", OfViewer("/lights/0/enabled")},
    {"ktCommandSetBackground", "EnableSingleColorMode", OfViewer("/topObject/singleColorMode")},
    {"ktCommandSetBackground", "SingleColor", OfViewer("/topObject/singleColor")},
    {"ktCommandSetBackground", "FadeColor", OfViewer("/topObject/fadeColors")},
    {"ktCommandRotateScale", "Scale", OfViewer("/topObject/scale")},
    {"ktCommandRotateScale", "Rotate", [](const Where&, const std::string& value) { return Opposite(value); }},
    {"ktCommandNormalize", "Factor", OfViewer("/camera/normalizeFactor")},
    {"ktCommandModelGroupObjSet", "ActiveTime",
     [](const Where& w, const std::string&) -> std::optional<std::string> {
         const json* time = Member(Member(Member(w.Object("ModelGroupObjID"), "settings"), "timeAnimation"), "activeTime");
         return time ? DateText(*time) : std::nullopt;
     }},
    {"ktCommandModelGroupObjSet", "IJKExtents",
     [](const Where& w, const std::string&) -> std::optional<std::string> {
         const json* settings = Member(w.Object("ModelGroupObjID"), "settings");
         const json* set = Member(settings, "ijkExtentsSet");
         if (!set || set->get<bool>()) return At(settings, "/ijkExtents");
         // A box never set is the whole grid of the display's model.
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
     }},
    {"ktCommandModelGroupObjSet", "EnableExtents", OfObject("ModelGroupObjID", "/settings/extentsEnabled")},
    {"ktCommandModelGroupObjSet", "EnableThreshold", OfObject("ModelGroupObjID", "/settings/threshold/enabled")},
    {"ktCommandVisObjSet", "Visible", OfObject("VisObjID", "/visible")},
    {"ktCommandWellGroupObjSet", "Visible", OfObject("WellObjID", "/visible")},
    {"ktCommandThresholdSet", "SetThreshold", [](const Where& w, const std::string&) { return At(ThresholdOf(w), "/range"); }},
    {"ktCommandThresholdSet", "EnableThreshold", [](const Where& w, const std::string&) { return At(ThresholdOf(w), "/enabled"); }},
    {"ktCommandThresholdSet", "ExclusiveThreshold", [](const Where& w, const std::string&) { return At(ThresholdOf(w), "/exclusive"); }},
};

const ReadBack* FindReadBack(const std::string& command, const std::string& pair) {
    for (const ReadBack& rule : kReadBacks)
        if (command == rule.command && pair == rule.pair) return &rule;
    return nullptr;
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
        if (name == "Rotate" || !done.count(name)) {
            const ReadBack* rule = FindReadBack(command.className, name);
            const std::optional<std::string> previous = rule ? rule->read(where, value) : std::nullopt;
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
