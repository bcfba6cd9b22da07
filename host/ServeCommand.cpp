// dovazodo serve: the host's viewer as a local web page. The network side
// (Boost.Beast, HTTP and WebSocket, on a thread of its own) checks every
// request and hands the engine's work to the one engine thread, the main
// thread, which alone touches the command layer, the viewers and the store.
// Kept in one source because Beast is slow to compile.
//
// Safety: one address (127.0.0.1 unless --bind says otherwise); a random
// token, given in the printed URL and then kept in a cookie, on every
// request and on the WebSocket; Host must be localhost or an address
// literal with our port and Origin, when sent (always on the WebSocket), our
// own, so that another site's page or a rebinding name cannot drive the
// server; static files only from the page folder; the files a command names
// only inside the folders of the files named on the command line.
#include "ServeCommand.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
// GCC 12 with the sanitizers takes the HTTP parser's optional content length
// for uninitialised (a false alarm in the library's header).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#pragma GCC diagnostic pop
#include <nlohmann/json.hpp>

#include "AVS3D.h"
#include "ConsoleLoger.h"
#include "HeadlessHost.h"
#include "ModelGroupObj.h"
#include "Renderer.h"
#include "SceneExport.h"
#include "Subcommand.h"
#include "Viewer.h"
#include "ktCommand.h"
#include "ktCommandReference.h"
#include "ktGrid.h"
#include "ktModel.h"
#include "ktProperty.h"
#include "ktWell.h"
#include "ktWellManager.h"

#ifndef DOVAZODO_WEB_DIR
#define DOVAZODO_WEB_DIR "web"
#endif

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using json = nlohmann::json;
namespace fs = std::filesystem;

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// A message over this size gets an error reply; Beast closes the connection
// (status 1009) for one over kMaxFrameBytes without reading it.
const size_t kMaxMessageBytes = 1 << 20;
const size_t kMaxFrameBytes = 8 << 20;
const int kMaxViewSize = 8192;

// Every text frame and JSON answer is UTF-8: bytes that are not become U+FFFD.
std::string Dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string RandomToken() {
    unsigned char bytes[16] = {0};
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    size_t got = 0;
    while (fd >= 0 && got < sizeof bytes) {
        const ssize_t n = ::read(fd, bytes + got, sizeof bytes - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    if (fd >= 0) ::close(fd);
    if (got < sizeof bytes) return std::string();
    static const char* hex = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        token += hex[b >> 4];
        token += hex[b & 15];
    }
    return token;
}

bool SameSecret(const std::string& a, const std::string& b) {
    if (a.size() != b.size() || a.empty()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// %XX and '+' of a query or path; false on a malformed escape or a NUL.
bool PercentDecode(const std::string& in, std::string& out, bool plusIsSpace) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '%') {
            if (i + 2 >= in.size() || !std::isxdigit(static_cast<unsigned char>(in[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(in[i + 2])))
                return false;
            c = static_cast<char>(std::stoi(in.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            c = ' ';
        }
        if (c == '\0') return false;
        out += c;
    }
    return true;
}

struct Target {
    std::string path;                          // decoded
    std::map<std::string, std::string> query;  // decoded
    bool valid = true;
};

Target ParseTarget(const std::string& target) {
    Target t;
    const size_t q = target.find('?');
    t.valid = PercentDecode(target.substr(0, q), t.path, false);
    if (q == std::string::npos) return t;
    std::stringstream rest(target.substr(q + 1));
    std::string item;
    while (std::getline(rest, item, '&')) {
        const size_t eq = item.find('=');
        std::string name, value;
        if (!PercentDecode(item.substr(0, eq), name, true) ||
            !PercentDecode(eq == std::string::npos ? "" : item.substr(eq + 1), value, true))
            t.valid = false;
        t.query[name] = value;
    }
    return t;
}

std::string CookieValue(const Request& request, const std::string& name) {
    for (auto it = request.find(http::field::cookie); it != request.end() && it->name() == http::field::cookie;
         ++it) {
        std::stringstream cookies(std::string(it->value()));
        std::string item;
        while (std::getline(cookies, item, ';')) {
            const size_t start = item.find_first_not_of(' ');
            if (start == std::string::npos) continue;
            item = item.substr(start);
            if (item.compare(0, name.size() + 1, name + "=") == 0) return item.substr(name.size() + 1);
        }
    }
    return std::string();
}

bool IsAddressLiteral(const std::string& host) {
    boost::system::error_code ec;
    std::string bare = host;
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
    asio::ip::make_address(bare, ec);
    return !ec;
}

std::string ContentType(const fs::path& file) {
    static const std::map<std::string, std::string> types = {
        {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
        {".json", "application/json"}, {".png", "image/png"}, {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"}, {".map", "application/json"}};
    auto it = types.find(file.extension().string());
    return it == types.end() ? "application/octet-stream" : it->second;
}

bool ReadWholeFile(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    out = buffer.str();
    return !in.bad();
}

// True when `path` lies inside `root`, both taken as the file system resolves
// them (symbolic links followed), so that no "..", link or mount leads out.
bool IsInside(const fs::path& root, const fs::path& path) {
    auto r = root.begin(), p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // a trailing separator
        if (p == path.end() || *r != *p) return false;
    }
    return true;
}

// ---- the pairs that name files ----

// Commands from the page may open files only inside the folders of the
// files named on the command line.
struct PathPair {
    const char* command;
    const char* pair;
    bool array;  // "{a,b}" of paths
};
const PathPair kPathPairs[] = {{"ktCommandImportGridInit", "PathName", false},
                               {"ktCommandImportRecurWell", "PathName", false},
                               {"ktCommandImportTestWell", "PathName", true},
                               {"ktCommandPropertyEdit", "PythonFile", false}};

class FolderGuard {
public:
    void Allow(const fs::path& folder) {
        std::error_code ec;
        const fs::path canonical = fs::canonical(folder, ec);
        if (!ec) m_folders.insert(canonical);
    }
    bool Allows(const std::string& file) const {
        std::error_code ec;
        const fs::path resolved = fs::weakly_canonical(fs::absolute(file, ec), ec);
        if (ec || file.empty()) return false;
        for (const fs::path& folder : m_folders)
            if (IsInside(folder, resolved)) return true;
        return false;
    }
    std::vector<std::string> Folders() const {
        std::vector<std::string> out;
        for (const fs::path& f : m_folders) out.push_back(f.string());
        return out;
    }

private:
    std::set<fs::path> m_folders;
};

// ---- logging of the commands' messages ----

// Keeps the messages of the command being run for its reply and writes them
// to the console as the host does.
class CaptureLoger : public CLoger {
public:
    CaptureLoger(std::FILE* out, bool showInformation) : m_console(out, showInformation) {}
    void Clear() { m_messages = json::array(); }
    const json& Messages() const { return m_messages; }

protected:
    int OnInfomation(const CString& text) override { return Keep(0, text); }
    int OnQuestion(const CString& text) override { return Keep(1, text); }
    int OnWarning(const CString& text) override { return Keep(2, text); }
    int OnError(const CString& text) override { return Keep(3, text); }

private:
    int Keep(int type, const CString& text) {
        m_messages.push_back({{"type", type}, {"text", text.str()}});
        m_console.Message(text, static_cast<MsgType>(type));
        return 0;
    }
    CConsoleLoger m_console;
    json m_messages = json::array();
};

// ---- the engine side ----

struct HttpAnswer {
    http::status status = http::status::ok;
    std::string contentType = "application/json";
    std::string body;
    std::string disposition;
};

class Engine {
public:
    Engine(HeadlessHost& host, AUptr<CLoger> loger, CaptureLoger* capture, std::string logPath, FolderGuard guard,
           fs::path scratch)
        : m_host(host), m_loger(loger), m_capture(capture), m_logPath(std::move(logPath)), m_guard(std::move(guard)),
          m_scratch(std::move(scratch)) {}

    // One message of the WebSocket, answered with one JSON text.
    std::string HandleMessage(const std::string& text) {
        const auto start = std::chrono::steady_clock::now();
        json reply = {{"ok", false}};
        json message;
        try {
            message = json::parse(text);
        } catch (const json::exception&) {
            reply["error"] = "the message is not JSON";
            return Dump(reply);
        }
        if (!message.is_object()) {
            reply["error"] = "the message is not a JSON object";
            return Dump(reply);
        }
        if (message.contains("seq")) reply["seq"] = message["seq"];
        try {
            ReadView(message);
            const std::string op = message.value("op", "");
            if (op == "command")
                RunCommand(message, reply);
            else if (op == "scene")
                reply["ok"] = true;
            else if (op == "viewer")
                SwitchViewer(message, reply);
            else if (op == "query")
                Query(message, reply);
            else
                reply["error"] = "unknown op \"" + op + "\"";
        } catch (const json::exception& e) {
            reply["ok"] = false;
            reply["error"] = std::string("malformed message: ") + e.what();
        }
        if (message.value("op", "") != "query") AddScene(reply);
        // The engine's share of the answer, for the page's benchmarks.
        reply["engineMs"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        return Dump(reply);
    }

    HttpAnswer HandleApi(const Target& target) {
        HttpAnswer answer;
        const std::string& path = target.path;
        auto param = [&](const std::string& name) {
            auto it = target.query.find(name);
            return it == target.query.end() ? std::string() : it->second;
        };
        IViewer* viewer = m_host.GetActiveViewer();
        if (path == "/api/geometry" || path == "/api/values") {
            auto exporter = m_exporters.find(viewer);
            const bool found = exporter != m_exporters.end() &&
                               (path == "/api/geometry" ? exporter->second.GetGeometry(param("layer"), answer.body)
                                                        : exporter->second.GetValues(param("layer"), answer.body));
            if (!found) return Error(http::status::not_found, "no layer " + param("layer"));
            answer.contentType = "application/octet-stream";
        } else if (path == "/api/snapshot") {
            int width = 0, height = 0;
            if (!ParseSize(param("w"), width) || !ParseSize(param("h"), height))
                return Error(http::status::bad_request, "w and h must be 1 to " + std::to_string(kMaxViewSize));
            const fs::path file = m_scratch / "snapshot.png";
            std::string error;
            if (!viewer || !RenderViewerToPng(viewer, file.string(), width, height, error) ||
                !ReadWholeFile(file, answer.body))
                return Error(http::status::internal_server_error, viewer ? "snapshot: " + error : "no active viewer");
            std::error_code ec;
            fs::remove(file, ec);
            answer.contentType = "image/png";
            answer.disposition = "attachment; filename=\"snapshot.png\"";
        } else if (path == "/api/log") {
            if (!ReadWholeFile(m_logPath, answer.body))
                return Error(http::status::not_found, "the command log " + m_logPath + " cannot be read");
            answer.contentType = "application/xml";
            answer.disposition = "attachment; filename=\"commands.xml\"";
        } else if (path == "/api/commands") {
            // The pair tables, which the page's settings panels are built from.
            answer.body = Dump(CommandReferenceJson());
        } else if (path == "/api/classes") {
            json classes = json::array();
            const CStringArray names = ktCommand::GetRegisteredClassNames();
            for (int i = 0; i < names.GetSize(); ++i) classes.push_back(names[i].str());
            answer.body = Dump(classes);
        } else {
            return Error(http::status::not_found, "no such resource " + path);
        }
        return answer;
    }

private:
    static HttpAnswer Error(http::status status, const std::string& text) {
        HttpAnswer answer;
        answer.status = status;
        answer.body = Dump(json{{"error", text}});
        return answer;
    }

    static bool ParseSize(const std::string& text, int& out) {
        if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
        out = std::stoi(text);
        return out >= 1 && out <= kMaxViewSize;
    }

    void ReadView(const json& message) {
        if (!message.contains("view")) return;
        const json& view = message["view"];
        if (view.is_array() && view.size() == 2 && view[0].is_number_integer() && view[1].is_number_integer()) {
            const int w = view[0].get<int>(), h = view[1].get<int>();
            if (w >= 1 && h >= 1 && w <= kMaxViewSize && h <= kMaxViewSize) {
                m_width = w;
                m_height = h;
            }
        }
    }

    // A list of [name, value] pairs, names without "|" (the log's separator
    // would cut them elsewhere on replay), values trimmed as replay trims
    // them.
    static bool ReadPairs(const json& list, const char* what, ktProp& out, std::vector<std::pair<std::string, std::string>>& copy,
                          std::string& error) {
        if (!list.is_array()) {
            error = std::string("\"") + what + "\" must be a list of [name, value] pairs";
            return false;
        }
        for (const json& item : list) {
            if (!item.is_array() || item.size() != 2 || !item[0].is_string() || !item[1].is_string()) {
                error = std::string("\"") + what + "\" must be a list of [name, value] pairs of texts";
                return false;
            }
            const std::string name = Trim(item[0].get<std::string>()), value = Trim(item[1].get<std::string>());
            if (name.empty()) {
                error = std::string("a pair of \"") + what + "\" has no name";
                return false;
            }
            if (name.find('|') != std::string::npos || value.find('|') != std::string::npos) {
                error = "pair " + name + " holds \"|\", which the command log cannot keep";
                return false;
            }
            out.AddPair(CString(name), CString(value));
            copy.emplace_back(name, value);
        }
        return true;
    }

    static std::string Trim(const std::string& text) {
        const char* space = " \t\r\n\f\v";
        const size_t first = text.find_first_not_of(space);
        if (first == std::string::npos) return std::string();
        return text.substr(first, text.find_last_not_of(space) - first + 1);
    }

    // Paths named by a command must lie inside the allowed folders.
    bool CheckPaths(const std::string& className, const std::vector<std::pair<std::string, std::string>>& pairs,
                    std::string& error) const {
        for (const PathPair& rule : kPathPairs) {
            if (className != rule.command) continue;
            for (const auto& pair : pairs) {
                if (pair.first != rule.pair) continue;
                std::vector<std::string> files;
                if (rule.array) {
                    std::string inner = pair.second;
                    if (inner.size() >= 2 && inner.front() == '{' && inner.back() == '}')
                        inner = inner.substr(1, inner.size() - 2);
                    std::stringstream items(inner);
                    std::string item;
                    while (std::getline(items, item, ',')) files.push_back(Trim(item));
                } else {
                    files.push_back(pair.second);
                }
                for (const std::string& file : files)
                    if (!m_guard.Allows(file)) {
                        error = "pair " + pair.first + ": " + file +
                                " is outside the folders this server may open files in";
                        return false;
                    }
            }
        }
        return true;
    }

    void RunCommand(const json& message, json& reply) {
        const json className = message.value("class", json());
        if (!className.is_string()) {
            reply["error"] = "\"class\" must name a command class";
            return;
        }
        const std::string name = className.get<std::string>();
        if (!ktCommand::FindRuntimeClass(CString(name))) {
            reply["error"] = "unknown command class " + name;
            return;
        }
        ktProp idList, propList;
        std::vector<std::pair<std::string, std::string>> idCopy, propCopy;
        std::string error;
        if (!ReadPairs(message.value("id", json::array()), "id", idList, idCopy, error) ||
            !ReadPairs(message.value("prop", json::array()), "prop", propList, propCopy, error)) {
            reply["error"] = error;
            return;
        }
        // Replay refuses a command without identification pairs.
        if (idCopy.empty()) {
            reply["error"] = "command " + name + " has no identification pair";
            return;
        }
        std::vector<std::pair<std::string, std::string>> all = idCopy;
        all.insert(all.end(), propCopy.begin(), propCopy.end());
        if (!CheckPaths(name, all, error)) {
            reply["error"] = error;
            return;
        }
        AUptr<ktCommand> command = ktCommand::CreateCommand(CString(name), idList, propList);
        if (command.IsEmpty()) {
            reply["error"] = "command " + name + " could not be created";
            return;
        }
        m_capture->Clear();
        const bool ok = command->Execute(true);
        reply["messages"] = m_capture->Messages();
        reply["ok"] = ok;
        if (!ok) {
            reply["error"] = "command " + name + " failed";
            return;
        }
        json entry = {{"class", name}, {"id", json::array()}, {"prop", json::array()}};
        for (const auto& p : idCopy) entry["id"].push_back({p.first, p.second});
        for (const auto& p : propCopy) entry["prop"].push_back({p.first, p.second});
        m_log.push_back(entry);
        reply["logged"] = entry;
    }

    void SwitchViewer(const json& message, json& reply) {
        const std::string name = message.value("name", "");
        IViewer* viewer = AVS3D::FindViewer(CString(name));
        if (!viewer) {
            reply["error"] = "no viewer " + name;
            return;
        }
        m_host.SetActiveViewer(viewer);
        reply["ok"] = true;
    }

    void AddScene(json& reply) {
        IViewer* viewer = m_host.GetActiveViewer();
        json viewers = json::array();
        const CArray<IViewer*>& all = AVS3D::GetViewers();
        for (int v = 0; v < all.GetSize(); ++v) viewers.push_back(all[v]->GetName().str());
        json scene;
        if (viewer) {
            m_exporters[viewer].Update(viewer, m_width, m_height, scene);
            json state;
            if (auto* engineViewer = dynamic_cast<CViewer*>(viewer)) engineViewer->WriteState(state);
            scene["state"] = state;
            for (json& layer : scene["layers"]) AddSteps(viewer, layer);
        }
        scene["viewers"] = viewers;
        scene["logCount"] = m_log.size();
        reply["scene"] = scene;
    }

    CModelGroupObj* FindDisplay(IViewer* viewer, const std::string& name) const {
        auto* engineViewer = dynamic_cast<CViewer*>(viewer);
        if (!engineViewer) return nullptr;
        return dynamic_cast<CModelGroupObj*>(engineViewer->Top().Tree().FindVisObject(CString(name), true));
    }

    // The recurrent steps of the display's active manager, for the time slider.
    void AddSteps(IViewer* viewer, json& layer) const {
        CModelGroupObj* display = FindDisplay(viewer, layer.value("display", ""));
        if (!display) return;
        json steps = json::array();
        AUptr<ktPropertyManager> manager = display->GetActiveManager();
        if (!manager.IsEmpty()) {
            CArray<int> numbers;
            manager->GetTotalTimeSteps(numbers);
            for (int s = 0; s < numbers.GetSize(); ++s) {
                AUptr<ktPropertyCollection> collection = manager->GetRecurPropertyCollection(numbers[s]);
                const ktTime time = collection.IsEmpty() ? ktTime() : collection->GetTime();
                steps.push_back({{"step", numbers[s]}, {"date", {time.year, time.month, time.day}},
                                 {"text", time.ToString().str()}});
            }
        }
        layer["steps"] = steps;
        layer["activeStepIndex"] = display->GetTimeAnimate().GetActiveIndex();
    }

    void Query(const json& message, json& reply) {
        const std::string what = message.value("what", "");
        IViewer* viewer = m_host.GetActiveViewer();
        if (what == "lists") {
            reply["lists"] = Lists();
            reply["ok"] = true;
            return;
        }
        if (what == "state") {
            // What `dovazodo play --state` writes.
            json out;
            m_host.WriteState(out);
            out["version"] = DOVAZODO_VERSION;
            reply["state"] = out;
            reply["ok"] = true;
            return;
        }
        if (what == "log") {
            reply["log"] = m_log;
            reply["ok"] = true;
            return;
        }
        if (what != "pick" && what != "history") {
            reply["error"] = "unknown query \"" + what + "\"";
            return;
        }
        CModelGroupObj* display = FindDisplay(viewer, message.value("display", ""));
        if (!display) {
            reply["error"] = "no model display " + message.value("display", "");
            return;
        }
        AUptr<ktGrid> grid = display->GetGrid();
        const json cell = message.value("cell", json());
        if (grid.IsEmpty() || !cell.is_number_integer() || cell.get<long long>() < 0 ||
            cell.get<long long>() >= grid->GetTotalCells()) {
            reply["error"] = "\"cell\" must be a natural cell index of the display's grid";
            return;
        }
        const int natural = cell.get<int>();
        const int position = grid->CellNaturalIndex2GBDESCIndex(natural);
        json out = {{"display", display->GetName().str()},
                    {"natural", natural},
                    {"ijk", {grid->GetCellNaturalIIndex(natural), grid->GetCellNaturalJIndex(natural),
                             grid->GetCellNaturalKIndex(natural)}},
                    {"active", position >= 0}};
        AUptr<ktPropertyManager> manager = display->GetActiveManager();
        const int cells = grid->GetCells();
        auto valueOf = [&](const AUptr<ktProperty>& property) -> json {
            if (property.IsEmpty() || position < 0 || property->GetDataCount() != cells || property->GetData().IsEmpty())
                return nullptr;
            const float v = CModelGroupSelection::ValueAt(*property, position);
            return std::isfinite(v) ? json(v) : json(nullptr);
        };
        if (what == "pick") {
            json properties = json::array();
            const int step = display->GetActiveTimeStep();
            out["timeStep"] = step;
            if (!manager.IsEmpty()) {
                auto add = [&](const AUptr<ktPropertyCollection>& collection, const CString& type) {
                    if (collection.IsEmpty()) return;
                    for (int p = 0; p < collection->GetPropertyCount(); ++p) {
                        AUptr<ktProperty> property = collection->GetPropertyAt(p);
                        properties.push_back({{"name", property->GetName().str()},
                                              {"type", type.str()},
                                              {"unit", property->GetUnit().str()},
                                              {"value", valueOf(property)}});
                    }
                };
                add(manager->GetInitPropertyCollection(), ktProperty::GetInitTypeName());
                if (step >= 0) add(manager->GetRecurPropertyCollection(step), ktProperty::GetRecurTypeName());
            }
            out["properties"] = properties;
        } else {
            json steps = json::array(), series = json::array();
            if (!manager.IsEmpty()) {
                CArray<int> numbers;
                manager->GetTotalTimeSteps(numbers);
                for (int s = 0; s < numbers.GetSize(); ++s) {
                    AUptr<ktPropertyCollection> collection = manager->GetRecurPropertyCollection(numbers[s]);
                    steps.push_back({{"step", numbers[s]},
                                     {"text", collection.IsEmpty() ? "" : collection->GetTime().ToString().str()}});
                }
                AUptr<CStringArray> names = manager->GetRecurPropertyNameCollection();
                for (int n = 0; !names.IsEmpty() && n < names->GetSize(); ++n) {
                    json values = json::array();
                    for (int s = 0; s < numbers.GetSize(); ++s)
                        values.push_back(valueOf(manager->FindProperty((*names)[n], numbers[s])));
                    series.push_back({{"name", (*names)[n].str()}, {"values", values}});
                }
            }
            out["steps"] = steps;
            out["series"] = series;
        }
        reply[what] = out;
        reply["ok"] = true;
    }

    json Lists() const {
        json models = json::array();
        ktModelManager* store = m_host.GetModelManager();
        for (int m = 0; store && m < store->GetModelCount(); ++m) {
            AUptr<ktModel> model = store->GetModelAt(m);
            json managers = json::array(), wells = json::array();
            for (int p = 0; p < model->GetPropertyManagerCount(); ++p) {
                AUptr<ktPropertyManager> manager = model->GetPropertyManager(p);
                json statics = json::array(), recurrent = json::array(), steps = json::array();
                AUptr<ktPropertyCollection> init = manager->GetInitPropertyCollection();
                for (int i = 0; !init.IsEmpty() && i < init->GetPropertyCount(); ++i)
                    statics.push_back(init->GetPropertyAt(i)->GetName().str());
                AUptr<CStringArray> names = manager->GetRecurPropertyNameCollection();
                for (int n = 0; !names.IsEmpty() && n < names->GetSize(); ++n) recurrent.push_back((*names)[n].str());
                CArray<int> numbers;
                manager->GetTotalTimeSteps(numbers);
                for (int s = 0; s < numbers.GetSize(); ++s) {
                    AUptr<ktPropertyCollection> collection = manager->GetRecurPropertyCollection(numbers[s]);
                    steps.push_back({{"step", numbers[s]},
                                     {"text", collection.IsEmpty() ? "" : collection->GetTime().ToString().str()}});
                }
                managers.push_back({{"id", manager->GetObjID().str()},
                                    {"static", statics},
                                    {"recurrent", recurrent},
                                    {"steps", steps}});
            }
            std::set<std::string> wellNames;
            for (int w = 0; w < model->GetWellManagerCount(); ++w) {
                AUptr<ktWellManager> manager = model->GetWellManager(w);
                for (int c = 0; c < manager->GetWellCollectionCount(); ++c) {
                    AUptr<ktWellCollection> collection = manager->GetWellCollectionAt(c);
                    for (int i = 0; !collection.IsEmpty() && i < collection->GetTotalWells(); ++i)
                        wellNames.insert(collection->GetWellName(i).str());
                }
            }
            for (const std::string& w : wellNames) wells.push_back(w);
            models.push_back({{"id", model->GetObjID().str()},
                              {"name", model->GetModelName().str()},
                              {"propertyManagers", managers},
                              {"wells", wells}});
        }
        json folders = json::array();
        for (const std::string& f : m_guard.Folders()) folders.push_back(f);
        return {{"models", models}, {"folders", folders}};
    }

    HeadlessHost& m_host;
    AUptr<CLoger> m_loger;  // keeps the capture alive
    CaptureLoger* m_capture;
    std::string m_logPath;
    FolderGuard m_guard;
    fs::path m_scratch;
    std::map<IViewer*, webscene::CSceneExporter> m_exporters;
    json m_log = json::array();
    int m_width = 1024, m_height = 768;
};

// ---- the network side ----

class Server;

class WebSocketSession : public std::enable_shared_from_this<WebSocketSession> {
public:
    WebSocketSession(tcp::socket&& socket, Server& server) : m_ws(std::move(socket)), m_server(server) {}
    void Run(Request request);

private:
    void OnAccept(beast::error_code ec);
    void Read();
    void OnRead(beast::error_code ec, size_t bytes);
    void Send(std::string text);
    void Write();

    websocket::stream<beast::tcp_stream> m_ws;
    beast::flat_buffer m_buffer;
    std::deque<std::string> m_queue;
    Server& m_server;
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket&& socket, Server& server) : m_stream(std::move(socket)), m_server(server) {}
    void Run() { Read(); }
    void Send(std::shared_ptr<Response> response);

private:
    void Read();
    void OnRead(beast::error_code ec, size_t bytes);

    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    Server& m_server;
};

class Server {
public:
    Server(asio::io_context& net, asio::io_context& engineContext, Engine& engine, std::string token, fs::path web)
        : m_net(net), m_engineContext(engineContext), m_engine(engine), m_acceptor(net), m_token(std::move(token)),
          m_web(std::move(web)) {}

    bool Listen(const std::string& address, int port, std::string& error) {
        beast::error_code ec;
        const asio::ip::address ip = asio::ip::make_address(address, ec);
        if (ec) {
            error = "--bind " + address + " is not an IP address";
            return false;
        }
        const tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
        m_acceptor.open(endpoint.protocol(), ec);
        if (!ec) m_acceptor.set_option(asio::socket_base::reuse_address(true), ec);
        if (!ec) m_acceptor.bind(endpoint, ec);
        if (!ec) m_acceptor.listen(asio::socket_base::max_listen_connections, ec);
        if (ec) {
            error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + ec.message();
            return false;
        }
        m_port = m_acceptor.local_endpoint().port();
        m_cookie = "dovazodo_token_" + std::to_string(m_port);
        Accept();
        return true;
    }
    int Port() const { return m_port; }
    void Close() {
        beast::error_code ec;
        m_acceptor.close(ec);
    }

    // Host must be localhost or an address literal with our port, so that a
    // name rebound to 127.0.0.1 by another site is refused.
    bool HostAllowed(const Request& request) const {
        const std::string host(request[http::field::host]);
        const size_t colon = host.rfind(':');
        if (colon == std::string::npos || host.substr(colon + 1) != std::to_string(m_port)) return false;
        const std::string name = host.substr(0, colon);
        return name == "localhost" || IsAddressLiteral(name);
    }
    // An Origin, when sent, must be this server's own page.
    bool OriginAllowed(const Request& request, bool required) const {
        auto it = request.find(http::field::origin);
        if (it == request.end()) return !required;
        return std::string(it->value()) == "http://" + std::string(request[http::field::host]);
    }
    bool TokenValid(const Request& request, const Target& target) const {
        auto it = target.query.find("token");
        if (it != target.query.end()) return SameSecret(it->second, m_token);
        return SameSecret(CookieValue(request, m_cookie), m_token);
    }

    // Every refusal is a plain-text reply; nothing reaches the engine.
    std::string Refusal(const Request& request, const Target& target, bool websocketUpgrade) const {
        if (!target.valid) return "malformed request target";
        if (!HostAllowed(request)) return "Host header not allowed";
        if (!OriginAllowed(request, websocketUpgrade)) return "Origin not allowed";
        if (!TokenValid(request, target)) return "missing or wrong token";
        return std::string();
    }

    void Handle(Request request, std::shared_ptr<HttpSession> session) {
        const Target target = ParseTarget(std::string(request.target()));
        const std::string refusal = Refusal(request, target, false);
        if (!refusal.empty()) {
            session->Send(Plain(request, http::status::forbidden, refusal));
            return;
        }
        if (request.method() != http::verb::get && request.method() != http::verb::head) {
            session->Send(Plain(request, http::status::method_not_allowed, "only GET"));
            return;
        }
        // The first load carries the token in the URL: it moves into a
        // cookie and the address loses it.
        if (target.query.count("token")) {
            auto response = Plain(request, http::status::see_other, "");
            response->set(http::field::location, target.path.empty() ? "/" : target.path);
            response->set(http::field::set_cookie, m_cookie + "=" + m_token + "; Path=/; HttpOnly; SameSite=Strict");
            session->Send(response);
            return;
        }
        if (target.path.rfind("/api/", 0) == 0) {
            const bool keepAlive = request.keep_alive();
            const unsigned version = request.version();
            asio::post(m_engineContext, [this, target, keepAlive, version, session] {
                HttpAnswer answer = m_engine.HandleApi(target);
                asio::post(m_net, [answer = std::move(answer), keepAlive, version, session] {
                    auto response = std::make_shared<Response>(answer.status, version);
                    response->set(http::field::content_type, answer.contentType);
                    response->set(http::field::cache_control, "no-store");
                    if (!answer.disposition.empty()) response->set(http::field::content_disposition, answer.disposition);
                    response->body() = std::move(answer.body);
                    response->keep_alive(keepAlive);
                    response->prepare_payload();
                    session->Send(response);
                });
            });
            return;
        }
        session->Send(StaticFile(request, target.path));
    }

    bool UpgradeAllowed(const Request& request, std::string& refusal) const {
        const Target target = ParseTarget(std::string(request.target()));
        refusal = Refusal(request, target, true);
        if (refusal.empty() && target.path != "/ws") refusal = "no WebSocket at " + target.path;
        return refusal.empty();
    }

    // Runs the engine's answer to a WebSocket message and hands it back.
    void Submit(std::string text, std::optional<std::string> refusal, std::function<void(std::string)> done) {
        asio::post(m_engineContext, [this, text = std::move(text), refusal, done = std::move(done)] {
            std::string answer = refusal ? *refusal : m_engine.HandleMessage(text);
            asio::post(m_net, [answer = std::move(answer), done] { done(answer); });
        });
    }

    static std::shared_ptr<Response> Plain(const Request& request, http::status status, const std::string& text) {
        auto response = std::make_shared<Response>(status, request.version());
        response->set(http::field::content_type, "text/plain; charset=utf-8");
        response->set(http::field::cache_control, "no-store");
        response->body() = text;
        response->keep_alive(request.keep_alive());
        response->prepare_payload();
        return response;
    }

private:
    void Accept() {
        m_acceptor.async_accept(asio::make_strand(m_net), [this](beast::error_code ec, tcp::socket socket) {
            if (ec) {
                if (ec != asio::error::operation_aborted) Accept();
                return;
            }
            std::make_shared<HttpSession>(std::move(socket), *this)->Run();
            Accept();
        });
    }

    // A file of the page folder: no "..", no hidden names, no link leading
    // out of the folder, regular files only.
    std::shared_ptr<Response> StaticFile(const Request& request, const std::string& path) const {
        std::string relative = path == "/" ? "/index.html" : path;
        if (relative.empty() || relative[0] != '/' || relative.find('\\') != std::string::npos)
            return Plain(request, http::status::bad_request, "bad path");
        relative = relative.substr(1);
        std::stringstream parts(relative);
        std::string part;
        while (std::getline(parts, part, '/'))
            if (part.empty() || part[0] == '.') return Plain(request, http::status::forbidden, "path not allowed");
        std::error_code ec;
        const fs::path root = fs::canonical(m_web, ec);
        if (ec) return Plain(request, http::status::internal_server_error, "the page folder is missing");
        const fs::path file = fs::canonical(root / relative, ec);
        if (ec) return Plain(request, http::status::not_found, "not found");
        if (!IsInside(root, file) || !fs::is_regular_file(file, ec))
            return Plain(request, http::status::forbidden, "path not allowed");
        std::string body;
        if (!ReadWholeFile(file, body)) return Plain(request, http::status::not_found, "not found");
        auto response = std::make_shared<Response>(http::status::ok, request.version());
        response->set(http::field::content_type, ContentType(file));
        response->set(http::field::cache_control, "no-cache");
        // The page may talk to this server only.
        response->set("Content-Security-Policy",
                      "default-src 'self'; connect-src 'self' ws://" + std::string(request[http::field::host]) +
                          "; img-src 'self' blob: data:; style-src 'self' 'unsafe-inline'; script-src 'self' "
                          "'unsafe-inline'");
        response->set("X-Content-Type-Options", "nosniff");
        response->body() = std::move(body);
        response->keep_alive(request.keep_alive());
        response->prepare_payload();
        return response;
    }

    asio::io_context& m_net;
    asio::io_context& m_engineContext;
    Engine& m_engine;
    tcp::acceptor m_acceptor;
    std::string m_token;
    std::string m_cookie;
    fs::path m_web;
    int m_port = 0;
};

void HttpSession::Read() {
    m_parser.emplace();
    m_parser->header_limit(16 * 1024);
    m_parser->body_limit(64 * 1024);
    m_stream.expires_after(std::chrono::seconds(60));
    http::async_read(m_stream, m_buffer, *m_parser,
                     beast::bind_front_handler(&HttpSession::OnRead, shared_from_this()));
}

void HttpSession::OnRead(beast::error_code ec, size_t) {
    if (ec) {
        beast::error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        return;
    }
    Request request = m_parser->release();
    if (websocket::is_upgrade(request)) {
        std::string refusal;
        if (!m_server.UpgradeAllowed(request, refusal)) {
            auto response = Server::Plain(request, http::status::forbidden, refusal);
            response->keep_alive(false);
            Send(response);
            return;
        }
        m_stream.expires_never();
        std::make_shared<WebSocketSession>(m_stream.release_socket(), m_server)->Run(std::move(request));
        return;
    }
    m_server.Handle(std::move(request), shared_from_this());
}

void HttpSession::Send(std::shared_ptr<Response> response) {
    auto self = shared_from_this();
    http::async_write(m_stream, *response, [self, response](beast::error_code ec, size_t) {
        if (ec || !response->keep_alive()) {
            beast::error_code ignored;
            self->m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
            return;
        }
        self->Read();
    });
}

void WebSocketSession::Run(Request request) {
    m_ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    m_ws.read_message_max(kMaxFrameBytes);
    m_ws.async_accept(request, beast::bind_front_handler(&WebSocketSession::OnAccept, shared_from_this()));
}

void WebSocketSession::OnAccept(beast::error_code ec) {
    if (!ec) Read();
}

void WebSocketSession::Read() {
    m_buffer.consume(m_buffer.size());
    m_ws.async_read(m_buffer, beast::bind_front_handler(&WebSocketSession::OnRead, shared_from_this()));
}

void WebSocketSession::OnRead(beast::error_code ec, size_t bytes) {
    if (ec) return;  // closed, or a frame Beast refused (too big, not UTF-8)
    // Refusals take the engine's queue too, so that answers keep the order
    // of the messages.
    std::optional<std::string> refusal;
    if (!m_ws.got_text())
        refusal = Dump(json{{"ok", false}, {"error", "only text messages are understood"}});
    else if (bytes > kMaxMessageBytes)
        refusal = Dump(json{{"ok", false},
                            {"error", "message of " + std::to_string(bytes) + " bytes is over the limit of " +
                                          std::to_string(kMaxMessageBytes)}});
    auto self = shared_from_this();
    m_server.Submit(refusal ? std::string() : beast::buffers_to_string(m_buffer.data()), refusal,
                    [self](std::string answer) { self->Send(answer); });
    Read();
}

void WebSocketSession::Send(std::string text) {
    m_queue.push_back(std::move(text));
    if (m_queue.size() == 1) Write();
}

void WebSocketSession::Write() {
    m_ws.text(true);
    auto self = shared_from_this();
    m_ws.async_write(asio::buffer(m_queue.front()), [self](beast::error_code ec, size_t) {
        if (ec) return;
        self->m_queue.pop_front();
        if (!self->m_queue.empty()) self->Write();
    });
}

std::string FreshTemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "dovazodo-serve-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) return std::string();
    return std::string(buffer.data());
}

extern "C" char** environ;

// `dovazodo open CASE --out DIR` in a child process: the case's command
// file, written as that subcommand writes it; empty when it failed.
std::string OpenCaseCommandFile(const std::string& caseFile, const fs::path& out) {
    std::error_code ec;
    const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
    if (ec) return std::string();
    std::vector<std::string> args = {self, "open", caseFile, "--out", out.string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return std::string();
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::string();
    for (const auto& entry : fs::directory_iterator(out, ec)) {
        const std::string name = entry.path().filename().string();
        const bool log = name.size() >= 8 && name.compare(name.size() - 8, 8, "-log.xml") == 0;
        if (entry.path().extension() == ".xml" && !log)
            return entry.path().string();
    }
    return std::string();
}

}  // namespace

int RunServe(const ServeOptions& options) {
    std::error_code ec;
    const std::string scratch = FreshTemporaryFolder();
    if (scratch.empty()) {
        std::fprintf(stderr, "dovazodo: cannot make a temporary folder\n");
        return 1;
    }
    // Each session starts a fresh command log, so that the page's download
    // replays this session alone; an existing file is never overwritten.
    std::string logPath = options.logPath.empty() ? (fs::path(scratch) / "commands.xml").string() : options.logPath;
    if (fs::exists(logPath, ec)) {
        std::fprintf(stderr, "dovazodo: the command log %s exists already; serve starts a fresh one\n",
                     logPath.c_str());
        return 1;
    }
    const fs::path web = options.webDir.empty() ? fs::path(DOVAZODO_WEB_DIR) : fs::path(options.webDir);
    if (!fs::is_regular_file(web / "index.html", ec)) {
        std::fprintf(stderr, "dovazodo: no page in %s (index.html is missing)\n", web.string().c_str());
        return 1;
    }
    const std::string token = RandomToken();
    if (token.empty()) {
        std::fprintf(stderr, "dovazodo: cannot read random bytes for the access token\n");
        return 1;
    }

    HostOptions hostOptions;
    hostOptions.viewers = options.viewers;
    hostOptions.logFile = logPath;
    hostOptions.quiet = options.quiet;
    HeadlessHost host(hostOptions);
    std::string error;
    if (!host.Start(error)) {
        std::fprintf(stderr, "dovazodo: %s\n", error.c_str());
        return 2;
    }
    auto* capture = new CaptureLoger(stderr, !options.quiet);
    AUptr<CLoger> loger(capture);
    AfxSetDefaultLoger(loger);

    FolderGuard guard;
    if (!options.openCase.empty()) {
        // The case's own folder is the one its files come from.
        const std::string file = OpenCaseCommandFile(options.openCase, fs::path(scratch) / "open");
        if (file.empty()) {
            std::fprintf(stderr, "dovazodo: opening %s failed\n", options.openCase.c_str());
            return 1;
        }
        guard.Allow(fs::absolute(options.openCase, ec).parent_path());
        if (!AfxPlayCommandFile(CString(file))) {
            std::fprintf(stderr, "dovazodo: playing %s failed\n", file.c_str());
            return 1;
        }
    }
    for (const std::string& file : options.files) {
        guard.Allow(fs::absolute(file, ec).parent_path());
        if (!AfxPlayCommandFile(CString(file))) {
            std::fprintf(stderr, "dovazodo: playing %s failed\n", file.c_str());
            return 1;
        }
    }
    // Commands from the page act on the active viewer, as they will when
    // their log is replayed.
    ktCommand::ExecuteOnActiveMasterView(true);

    Engine engine(host, loger, capture, logPath, guard, scratch);
    asio::io_context engineContext(1), net(1);
    Server server(net, engineContext, engine, token, web);
    if (!server.Listen(options.bind, options.port, error)) {
        std::fprintf(stderr, "dovazodo: %s\n", error.c_str());
        return 1;
    }
    const std::string shownHost = options.bind.find(':') != std::string::npos ? "[" + options.bind + "]" : options.bind;
    std::printf("dovazodo: serving http://%s:%d/?token=%s\n", shownHost.c_str(), server.Port(), token.c_str());
    std::printf("dovazodo: command log %s\n", logPath.c_str());
    std::fflush(stdout);

    auto work = asio::make_work_guard(engineContext);
    asio::signal_set signals(engineContext, SIGINT, SIGTERM);
    signals.async_wait([&](beast::error_code, int) {
        asio::post(net, [&] { server.Close(); net.stop(); });
        work.reset();
        engineContext.stop();
    });
    std::thread network([&] { net.run(); });
    engineContext.run();
    net.stop();
    network.join();
    fs::remove(fs::path(scratch) / "snapshot.png", ec);
    std::printf("dovazodo: stopped; command log %s\n", logPath.c_str());
    return 0;
}

Subcommand AddServeCommand(CLI::App& app) {
    CLI::App* serve = app.add_subcommand(
        "serve", "Plays the command files, then serves the active viewer as a local web page; every action there is a "
                 "logged command.");
    serve->footer(
        "Prints the page's URL (with its access token) and the command log's path, then serves until interrupted. "
        "Exit status: 0 after SIGINT or SIGTERM, 1 when a file could not be played or the address not be listened "
        "on, 2 on bad usage.");
    auto o = std::make_shared<ServeOptions>();
    serve->add_option("FILE", o->files, "command files to play first, in order")
        ->type_name("")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    serve->add_option("--open", o->openCase, "open a simulator case first, as `dovazodo open CASE` does")
        ->check(CLI::ExistingFile)
        ->type_name("CASE");
    serve->add_option("--viewer", o->viewers, "create a viewer of this name (repeatable; default View1)")
        ->type_name("NAME")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    serve->add_option("--port", o->port, "TCP port; 0 takes a free one")
        ->type_name("N")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    serve->add_option("--log", o->logPath, "the session's command log, a file that must not exist yet")
        ->type_name("PATH");
    serve->add_option("--bind", o->bind, "the address to listen on")->type_name("ADDR")->capture_default_str();
    serve->add_flag("-q,--quiet", o->quiet, "no information messages and no progress on the console");
    serve->add_option("--web", o->webDir, "the page's folder (default: web/ of the source tree)")->type_name("DIR");
    return {serve, [o] { return RunServe(*o); }};
}
