/*
 * Answers a page's JSON messages and HTTP data requests for one session over the host's viewers,
 * models and plots. HandleMessage runs the op a message names and, for ops that change or show the
 * picture, appends the scene and the undo state. Page commands, undo, redo and viewer switches all
 * go through Execute, which checks the command, derives its inverse, runs it and logs it. A scene
 * must be built before HandleApi can serve geometry or values, since both come from the exporters
 * AddScene fills. Clients share history, log and exporters; each has its own view size.
 */
#include "ServeEngine.h"

#include <malloc.h>

#include <chrono>
#include <optional>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "AVS3D.h"
#include "CommandInverse.h"
#include "AfxFunctions.h"
#include "ConsoleLoger.h"
#include "Messages.h"
#include "ModelGroupObj.h"
#include "PictureMemory.h"
#include "PlotObj.h"
#include "Renderer.h"
#include "SceneExport.h"
#include "Viewer.h"
#include "ktCommand.h"
#include "ktCommandReference.h"
#include "ktPairTable.h"
#include "ktGrid.h"
#include "ktLocalGrid.h"
#include "ktModel.h"
#include "ktProperty.h"
#include "ktWell.h"
#include "ktWellManager.h"

namespace serve {

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

const int kMaxViewSize = 8192;

// A command with a pair of Python code runs Python.
bool RunsPython(const std::string& className) {
    // Decided by the class alone: a class whose pair table has a Python pair counts as running
    // Python even when the command at hand does not give that pair.
    return !PairsWithRole(CString(className), ktPairRole::PythonCode).empty();
}

// Every answer is UTF-8: bytes of the engine's texts that are not become U+FFFD.
std::string Dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

bool ReadWholeFile(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    // An empty file succeeds with an empty text: inserting nothing sets the fail bit of the
    // buffer, not the bad bit of the input, which is what the return value tests.
    buffer << in.rdbuf();
    out = buffer.str();
    return !in.bad();
}

// Keeps the messages of the command being run for its answer and echoes
// them to the console as the host does.
class CaptureLoger : public CLoger {
public:
    // With a null output the messages are still collected for the answer, but Keep does not pass
    // them to the console.
    CaptureLoger(std::FILE* out, bool showInformation) : m_console(out, showInformation), m_echo(out != nullptr) {}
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
        if (m_echo) m_console.Message(text, static_cast<MsgType>(type));
        // A question is answered 0 at once like any other message, so a command that asks one does
        // not wait for a user.
        return 0;
    }
    CConsoleLoger m_console;
    bool m_echo;
    json m_messages = json::array();
};

// One of the non-neighbour connections of the display's main grid (a fault
// face of the page names its connection by its index): its two cells and
// its transmissibility. Null with `error` set when there is no such one.
json ConnectionOf(CModelGroupObj& display, const json& index, std::string& error) {
    const ktModel* model = display.GetModel();
    AUptr<ktGrid> grid = display.GetGrid();
    const int count = model ? model->GetNonNeighbourConnections().GetCount() : 0;
    // The index is compared as a long long before it is narrowed to int, so 4294967296 is refused
    // instead of wrapping to 0. Without a model the count is 0 and every index is refused.
    if (!model || grid.IsEmpty() || !index.is_number_integer() || index.get<long long>() < 0 ||
        index.get<long long>() >= count) {
        error = "\"connection\" must be the index of one of the " + std::to_string(count) +
                " non-neighbour connections of the model of " + display.GetName().str();
        return json();
    }
    const ktNonNeighbourConnections& nnc = model->GetNonNeighbourConnections();
    const int c = static_cast<int>(index.get<long long>());
    json cells = json::array();
    for (int n : {nnc.GetCell1()[c], nnc.GetCell2()[c]}) {
        // A cell number outside the grid is still reported, with null in place of its I, J and K,
        // because the index methods are asked for cells of the grid only.
        const bool inside = n >= 0 && n < grid->GetTotalCells();
        cells.push_back({{"natural", n},
                         {"ijk", inside ? json({grid->GetCellNaturalIIndex(n), grid->GetCellNaturalJIndex(n),
                                                grid->GetCellNaturalKIndex(n)})
                                        : json(nullptr)}});
    }
    // NaN marks a model without transmissibilities. JSON has no NaN or infinity, so a value that
    // is not finite is sent as null.
    const float t = nnc.HasTransmissibility() ? nnc.GetTransmissibility()[c] : std::nanf("");
    return {{"display", display.GetName().str()},
            {"index", c},
            {"cells", cells},
            {"transmissibility", std::isfinite(t) ? json(t) : json(nullptr)}};
}

// A pick on a cell of one of the display's local grids: the cell by its
// local natural index, the main-grid cell it refines, and the local grid's
// own values there (its static properties, and its recurrent ones at the
// display's active step). Empty with `error` set when there is no such cell.
json LocalGridPick(CModelGroupObj& display, const std::string& name, const json& cell, std::string& error) {
    const ktModel* model = display.GetModel();
    AUptr<ktLocalGrid> local = model ? model->FindLocalGrid(CString(name)) : AUptr<ktLocalGrid>();
    if (local.IsEmpty() || local->GetGrid().IsEmpty()) {
        error = "no local grid " + name + " in the model of " + display.GetName().str();
        return json();
    }
    const ktGrid& grid = *local->GetGrid();
    if (!cell.is_number_integer() || cell.get<long long>() < 0 || cell.get<long long>() >= grid.GetTotalCells()) {
        error = "\"cell\" must be a natural cell index of local grid " + name;
        return json();
    }
    const int natural = static_cast<int>(cell.get<long long>());
    // Two numberings meet here: the natural index, which the page sends, covers every cell of the
    // grid, while the position is where a property keeps the cell's value. A negative position
    // means the cell is not active, and all its values are then null.
    const int position = grid.CellNaturalIndex2GBDESCIndex(natural);
    // The host list is indexed by natural index; -1 stands for a cell the list does not reach.
    const int host = natural < static_cast<int>(local->GetHostCells().size()) ? local->GetHostCells()[natural] : -1;
    const int step = display.GetActiveTimeStep();
    json properties = json::array();
    auto add = [&](const AUptr<ktPropertyCollection>& collection, const CString& type) {
        for (int p = 0; !collection.IsEmpty() && p < collection->GetPropertyCount(); ++p) {
            AUptr<ktProperty> property = collection->GetPropertyAt(p);
            json value = nullptr;
            // A value is read only when the property holds exactly as many entries as GetCells()
            // gives, so the position cannot point past its data. Otherwise the property is still
            // listed, with a null value.
            if (position >= 0 && property->GetDataCount() == grid.GetCells() && !property->GetData().IsEmpty()) {
                const float v = CModelGroupSelection::ValueAt(*property, position);
                if (std::isfinite(v)) value = v;
            }
            properties.push_back(
                {{"name", property->GetName().str()}, {"type", type.str()}, {"unit", property->GetUnit().str()}, {"value", value}});
        }
    };
    add(local->GetStaticProperties(), ktProperty::GetInitTypeName());
    // With a negative active step there is no recurrent collection to ask for, and the answer
    // lists the static properties alone.
    if (step >= 0) add(local->GetRecurrentProperties(step), ktProperty::GetRecurTypeName());
    return {{"display", display.GetName().str()},
            {"localGrid", name},
            {"natural", natural},
            {"ijk", {grid.GetCellNaturalIIndex(natural), grid.GetCellNaturalJIndex(natural), grid.GetCellNaturalKIndex(natural)}},
            {"active", position >= 0},
            {"hostCell", host},
            {"timeStep", step},
            {"properties", properties}};
}

}  // namespace

// Holds the whole state of the session. Nothing here is locked, so calls must come one at a time,
// the data requests included: they read the exporters that messages update.
class ServeEngine::Impl {
public:
    // The initialisers run in the order the members are declared: m_settings has to come before
    // m_capture, which reads it, since the parameter has been moved from by then. The previous
    // loger is fetched before the body installs the new one, or the destructor would have nothing
    // to put back.
    Impl(IServeHost& host, EngineSettings settings)
        : m_host(host), m_settings(std::move(settings)), m_capture(new CaptureLoger(m_settings.console, m_settings.showInformation)),
          m_loger(m_capture), m_previousLoger(AfxGetLoger()) {
        // The commands' messages go into their answers.
        AfxSetDefaultLoger(m_loger);
    }
    ~Impl() {
        // The earlier loger is put back only while ours is still the default; one installed later
        // by someone else stays.
        if (AfxGetLoger() == m_loger) AfxSetDefaultLoger(m_previousLoger);
    }

    int OpenClient() {
        // Ids start at 1 and grow with each client, so the id of a closed client is not given to
        // the next one.
        m_clients[m_nextClient] = Client();
        return m_nextClient++;
    }
    void CloseClient(int client) { m_clients.erase(client); }

    // Gives one JSON text for each message, whether it succeeds or not. A field of the wrong type,
    // such as a number for "op", makes the JSON library throw and ends as a "malformed message"
    // answer; exceptions of other kinds pass on to the caller.
    std::string HandleMessage(int clientId, const std::string& text) {
        const auto start = std::chrono::steady_clock::now();
        // An id that is not open gets a new entry of the default size here. The reference stays
        // valid while the message is handled, as a map does not move its elements.
        Client& client = m_clients[clientId];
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
        // Copied back unchanged, whatever its type, before the op is read, so that answers to a
        // bad or unknown op carry it too.
        if (message.contains("seq")) reply["seq"] = message["seq"];
        std::string op;
        try {
            // Read for every op and before it runs, so a message that brings a new size gets its
            // own scene at that size.
            ReadView(message, client);
            op = message.value("op", "");
            if (op == "command")
                RunCommand(message, reply);
            else if (op == "undo")
                Undo(reply);
            else if (op == "redo")
                Redo(reply);
            else if (op == "scene")
                reply["ok"] = true;
            else if (op == "hello")
                Hello(reply);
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
        const bool changes = op == "command" || op == "undo" || op == "redo";
        // A command that was refused or failed gets the scene and history as well, so the page is
        // brought back in line with the engine. Queries and hello leave the picture alone and go
        // without them.
        if (changes || op == "scene" || op == "viewer") {
            m_sceneMade = true;
            AddScene(reply, client);
            AddHistory(reply);
        }
        // Has to follow AddScene, because it looks for empty layers in the scene already placed in
        // the reply. The success test also ensures that Execute has set the "messages" list it
        // appends to.
        if (changes && reply.value("ok", false)) WarnOfEmptyDisplays(reply);
        // The engine's share of the answer, for the page's benchmarks.
        reply["engineMs"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        return Dump(reply);
    }

    ApiAnswer HandleApi(const std::string& path, const std::map<std::string, std::string>& query) {
        ApiAnswer answer;
        auto param = [&](const std::string& name) {
            // A missing parameter reads as an empty text, so leaving out w or h ends in the 400
            // below and leaving out "from" asks for geometry with version 0.
            auto it = query.find(name);
            return it == query.end() ? std::string() : it->second;
        };
        IViewer* viewer = m_host.GetActiveViewer();
        if (path == "/api/geometry" || path == "/api/values") {
            // An exporter exists once AddScene has run with this viewer active. Before that, or
            // with no active viewer, any layer name is answered with 404, so a page has to ask for
            // the scene first.
            auto exporter = m_exporters.find(viewer);
            const bool found = exporter != m_exporters.end() &&
                               (path == "/api/geometry" ? exporter->second.GetGeometry(param("layer"), answer.body,
                                                                                       FromVersion(param("from")))
                                                        : exporter->second.GetValues(param("layer"), answer.body));
            if (!found) return Error(404, "no layer " + param("layer"));
            answer.contentType = "application/octet-stream";
        } else if (path == "/api/snapshot") {
            int width = 0, height = 0;
            if (!ParseSize(param("w"), width) || !ParseSize(param("h"), height))
                return Error(400, "w and h must be 1 to " + std::to_string(kMaxViewSize));
            // Every snapshot goes through this one file: it is drawn, read into the answer and
            // removed. Two snapshots must therefore not be made at the same time.
            const fs::path file = fs::path(m_settings.scratch) / "snapshot.png";
            std::string error;
            // ?plot=NAME draws that plot instead of the active viewer.
            IPlot* plot = param("plot").empty() ? nullptr : AVS3D::FindPlot(CString(param("plot")));
            if (!param("plot").empty() && !plot) return Error(404, "no plot " + param("plot"));
            if (plot) {
                if (!RenderPlotToPng(plot, file.string(), width, height, error) || !ReadWholeFile(file, answer.body))
                    return Error(500, "snapshot: " + error);
            } else if (!viewer || !RenderViewerToPng(viewer, file.string(), width, height, error) ||
                       !ReadWholeFile(file, answer.body))
                return Error(500, viewer ? "snapshot: " + error : "no active viewer");
            std::error_code ec;
            fs::remove(file, ec);
            answer.contentType = "image/png";
            answer.disposition = "attachment; filename=\"snapshot.png\"";
        } else if (path == "/api/log") {
            if (!ReadWholeFile(m_settings.logPath, answer.body))
                return Error(404, "the command log " + m_settings.logPath + " cannot be read");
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
            return Error(404, "no such resource " + path);
        }
        return answer;
    }

    const json& Log() const { return m_log; }

    void ReleaseFreedMemory() {
        // Returns at once unless a scene has been made since the last call, so it costs next to
        // nothing to call it repeatedly between messages.
        if (!m_sceneMade) return;
        m_sceneMade = false;
        // glibc keeps freed memory in its heap for reuse; malloc_trim hands what it can back to
        // the system.
        malloc_trim(0);
        ro3d::TrimPictureMemory();
    }

private:
    struct Client {
        int width = 1024, height = 768;
    };
    // The size the page's plot canvases have: their parts are laid out for
    // it, as a snapshot of that size is.
    static constexpr int kPagePlotWidth = 640, kPagePlotHeight = 400;

    static ApiAnswer Error(int status, const std::string& text) {
        ApiAnswer answer;
        answer.status = status;
        answer.body = Dump(json{{"error", text}});
        return answer;
    }

    static bool ParseSize(const std::string& text, int& out) {
        // At most five digits keep std::stoi from overflowing and throwing. "99999" passes this
        // line and is refused by the range below; "08192" is read as 8192; a sign, a space or a
        // decimal point is refused here.
        if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
        out = std::stoi(text);
        return out >= 1 && out <= kMaxViewSize;
    }

    // The geometry version a page holds ("from"); 0, none, for anything
    // but a number of at most nine digits.
    static unsigned FromVersion(const std::string& text) {
        // Nine digits make at most 999999999, which fits a 32-bit unsigned, so the conversion
        // below cannot throw or be cut.
        if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
        return static_cast<unsigned>(std::stoul(text));
    }

    static void ReadView(const json& message, Client& client) {
        if (!message.contains("view")) return;
        const json& view = message["view"];
        // A view that is not two whole numbers in range is ignored without an error, and the
        // client keeps its last size. Width and height change together or not at all.
        if (view.is_array() && view.size() == 2 && view[0].is_number_integer() && view[1].is_number_integer()) {
            const long long w = view[0].get<long long>(), h = view[1].get<long long>();
            if (w >= 1 && h >= 1 && w <= kMaxViewSize && h <= kMaxViewSize) {
                client.width = static_cast<int>(w);
                client.height = static_cast<int>(h);
            }
        }
    }

    void Hello(json& reply) const {
        reply["protocol"] = kProtocolVersion;
        reply["version"] = m_settings.version;
        reply["python"] = m_settings.allowPython;
        // The page shows its own texts in the language of the messages.
        reply["language"] = AfxMessageLanguage();
        reply["ok"] = true;
    }

    // A list of [name, value] pairs, names without "|" (the log's separator
    // would cut them elsewhere on replay), values trimmed as replay trims
    // them.
    static bool ReadPairs(const json& list, const char* what, PairTexts& out, std::string& error) {
        // Stops at the first bad pair, when `out` may already hold the pairs before it; callers
        // drop it on false.
        if (!list.is_array()) {
            error = std::string("\"") + what + "\" must be a list of [name, value] pairs";
            return false;
        }
        for (const json& item : list) {
            if (!item.is_array() || item.size() != 2 || !item[0].is_string() || !item[1].is_string()) {
                error = std::string("\"") + what + "\" must be a list of [name, value] pairs of texts";
                return false;
            }
            // Trimmed before the tests, so a name of blanks counts as no name. An empty value is
            // accepted, and a name given twice is kept twice, in the order sent.
            const std::string name = Trim(item[0].get<std::string>()), value = Trim(item[1].get<std::string>());
            if (name.empty()) {
                error = std::string("a pair of \"") + what + "\" has no name";
                return false;
            }
            if (name.find('|') != std::string::npos || value.find('|') != std::string::npos) {
                error = "pair " + name + " holds \"|\", which the command log cannot keep";
                return false;
            }
            out.emplace_back(name, value);
        }
        return true;
    }

    static ktProp PropOf(const PairTexts& pairs) {
        ktProp list;
        for (const auto& [name, value] : pairs) list.AddPair(CString(name), CString(value));
        return list;
    }

    static std::string Trim(const std::string& text) {
        const char* space = " \t\r\n\f\v";
        const size_t first = text.find_first_not_of(space);
        if (first == std::string::npos) return std::string();
        // For "  a b " the first kept character is at 2 and the last at 4, which gives a length of
        // 4 - 2 + 1 = 3 and the text "a b"; blanks inside stay.
        return text.substr(first, text.find_last_not_of(space) - first + 1);
    }

    void RunCommand(const json& message, json& reply) {
        // Taken as JSON and not as a string, so that a missing or non-text class gets the message
        // below instead of the general "malformed message".
        const json className = message.value("class", json());
        if (!className.is_string()) {
            reply["error"] = "\"class\" must name a command class";
            return;
        }
        PageCommand command{className.get<std::string>(), {}, {}};
        if (!ktCommand::FindRuntimeClass(CString(command.className))) {
            reply["error"] = "unknown command class " + command.className;
            return;
        }
        std::string error;
        if (!ReadPairs(message.value("id", json::array()), "id", command.ids, error) ||
            !ReadPairs(message.value("prop", json::array()), "prop", command.props, error)) {
            reply["error"] = error;
            return;
        }
        // Replay refuses a command without identification pairs.
        if (command.ids.empty()) {
            reply["error"] = "command " + command.className + " has no identification pair";
            return;
        }
        Done done;
        // The stacks change only after success. A new command then drops what could be redone,
        // since those commands were undone from a state that this one has left; a refused command
        // leaves both stacks as they were.
        if (!Execute(command, reply, done)) return;
        m_undo.push_back(std::move(done));
        m_redo.clear();
    }

    // What undoes a command that ran: its inverse, or why there is none.
    struct Done {
        PageCommand command;
        std::optional<PageCommand> inverse;
        // Filled by InverseOf when there is no inverse; Undo gives it as its error and AddHistory
        // sends it with the history.
        std::string why;
    };

    // Runs a command as a command file would, logged; its inverse is read
    // from the state before it runs. False (with the reply's error) when it
    // was refused or failed.
    bool Execute(const PageCommand& page, json& reply, Done& done) {
        const std::string& name = page.className;
        // Checked before the command object is made. Inverses and redone commands pass through
        // here too, so the setting holds for them as well.
        if (RunsPython(name) && !m_settings.allowPython) {
            reply["error"] = "command " + name +
                             " runs Python, which this server does not allow; start dovazodo serve with "
                             "--allow-python to run it";
            return false;
        }
        AUptr<ktCommand> command = ktCommand::CreateCommand(CString(name), PropOf(page.ids), PropOf(page.props));
        if (command.IsEmpty()) {
            reply["error"] = "command " + name + " could not be created";
            return false;
        }
        // The files it names, read from the pairs the command itself reads.
        std::string error;
        // The check works on the command object, not on the page's texts, so it sees the pairs as
        // the command will use them. It has to come before Execute, which may open the files.
        if (!m_settings.guard.CheckCommand(*command, error)) {
            reply["error"] = error;
            return false;
        }
        // The state has to be taken before the command runs: afterwards the values that the
        // inverse restores are overwritten. A command that then fails has cost this reading for
        // nothing, as its inverse is dropped.
        const json before = StateForUndo();
        done.command = page;
        done.inverse = InverseOf(page, before, done.why);
        // Cleared right before the run, so that messages raised while the state was read or the
        // inverse was built do not appear as the command's own.
        m_capture->Clear();
        const bool ok = command->Execute(true);
        reply["messages"] = m_capture->Messages();
        reply["ok"] = ok;
        if (!ok) {
            reply["error"] = "command " + name + " failed";
            return false;
        }
        // Only commands that succeeded reach the log. Undo and redo add entries of their own and
        // remove none: a command, its undo and its redo make three entries.
        const json entry = page.ToJson();
        m_log.push_back(entry);
        reply["logged"] = entry;
        return true;
    }

    // What the inverse of a command is read from: the viewers' state and the
    // grid dimensions of the models (the store's whole state costs too much
    // on large models to be written before every command).
    json StateForUndo() const {
        json state;
        AVS3D::WriteState(state);
        IViewer* active = m_host.GetActiveViewer();
        state["activeViewer"] = active ? json(active->GetName().str()) : json(nullptr);
        json models = json::array();
        ktModelManager* store = m_host.GetModelManager();
        for (int m = 0; store && m < store->GetModelCount(); ++m) {
            AUptr<ktModel> model = store->GetModelAt(m);
            AUptr<ktGrid> grid = model->GetGrid();
            json entry = {{"id", model->GetObjID().str()}};
            // A model without a grid or dimensions keeps its entry, with the id alone.
            if (!grid.IsEmpty() && !grid->GetDims().IsEmpty()) {
                const AUptrArray<int> dims = grid->GetDims();
                entry["grid"]["dims"] = {dims[0], dims[1], dims[2]};
            }
            models.push_back(entry);
        }
        // InverseOf takes the layout that `play --state` writes, so the reduced model list has to
        // stand under the same keys.
        state["modelStore"]["models"] = models;
        return state;
    }

    // Undo runs (and logs) the inverse of the last command of the session;
    // redo runs that command again.
    void Undo(json& reply) {
        if (m_undo.empty()) {
            reply["error"] = "nothing to undo";
            return;
        }
        const Done& last = m_undo.back();
        // A command without an inverse stays on top of the stack, so the commands before it cannot
        // be undone either until another command is run and undone above it.
        if (!last.inverse) {
            reply["error"] = last.why;
            return;
        }
        Done inverse;
        if (!Execute(*last.inverse, reply, inverse)) return;
        // Reached only when the inverse ran; a failed one leaves both stacks alone. After commands
        // A and B, an undo runs the inverse of B and leaves A to undo and B to redo. `last` refers
        // into m_undo, so it must be copied before the pop.
        m_redo.push_back(last);
        m_undo.pop_back();
    }
    void Redo(json& reply) {
        if (m_redo.empty()) {
            reply["error"] = "nothing to redo";
            return;
        }
        // Execute derives a fresh inverse from the present state, so the entry put back on the
        // undo stack restores what the command replaces this time. Unlike RunCommand, this keeps
        // the remaining redo entries.
        Done again;
        if (!Execute(m_redo.back().command, reply, again)) return;
        m_undo.push_back(std::move(again));
        m_redo.pop_back();
    }
    // What undo and redo would do next, for the page's buttons.
    void AddHistory(json& reply) const {
        json undo = nullptr, redo = nullptr;
        if (!m_undo.empty()) {
            const Done& last = m_undo.back();
            // The class lets the page name the command and "possible" says whether an inverse
            // exists. For redo it is true whenever there is an entry, although the run itself can
            // still be refused.
            undo = {{"class", last.command.className}, {"possible", last.inverse.has_value()}};
            if (!last.inverse) undo["why"] = last.why;
        }
        if (!m_redo.empty()) redo = {{"class", m_redo.back().command.className}, {"possible", true}};
        reply["history"] = {{"undo", undo}, {"redo", redo}};
    }

    // The viewer op runs the command that makes a viewer active, logged and
    // undone as any other, so that a replay of the log shows the viewer the
    // page showed.
    void SwitchViewer(const json& message, json& reply) {
        const std::string name = message.value("name", "");
        if (!AVS3D::FindViewer(CString(name))) {
            reply["error"] = "no viewer " + name;
            return;
        }
        // The inner lists are built with json::array on purpose: in plain braces, a list of pairs
        // that start with a text would become an object, and ReadPairs would refuse it.
        RunCommand({{"class", "ktCommandSetActiveViewer"}, {"id", json::array({json::array({"ViewerID", name})})}}, reply);
    }

    void AddScene(json& reply, const Client& client) {
        IViewer* viewer = m_host.GetActiveViewer();
        json viewers = json::array();
        const CArray<IViewer*>& all = AVS3D::GetViewers();
        for (int v = 0; v < all.GetSize(); ++v) viewers.push_back(all[v]->GetName().str());
        json scene;
        // Without an active viewer the scene has no "layers" or "state", but still the viewer
        // names, plots and log count.
        if (viewer) {
            // The exporter is made at a viewer's first scene and reused afterwards, whichever
            // client asks. HandleApi later serves the layers from this same exporter, so the data
            // belongs to the scene last built for that viewer.
            m_exporters[viewer].Update(viewer, client.width, client.height, scene);
            json state;
            if (auto* engineViewer = dynamic_cast<CViewer*>(viewer)) engineViewer->WriteState(state);
            scene["state"] = state;
            // By reference, so that the steps are written into the scene's own layers.
            for (json& layer : scene["layers"]) AddSteps(viewer, layer);
        }
        scene["viewers"] = viewers;
        json plots = json::array();
        for (IPlot* plot : AVS3D::GetPlots()) {
            json entry;
            dynamic_cast<CPlot*>(plot)->WritePage(entry, kPagePlotWidth, kPagePlotHeight);
            plots.push_back(entry);
        }
        scene["plots"] = plots;
        scene["logCount"] = m_log.size();
        reply["scene"] = scene;
    }

    // A box or threshold that leaves no cell gives an empty picture: say why.
    static void WarnOfEmptyDisplays(json& reply) {
        for (const json& layer : reply["scene"].value("layers", json::array())) {
            // The defaults lean towards silence: a layer that does not say how many faces it has
            // counts as having one and raises no warning. Hidden layers are passed over, since
            // their emptiness is not what the user sees.
            if (layer.value("kind", "") != "cells" || !layer.value("visible", true) || layer.value("faces", 1) != 0)
                continue;
            const std::string display = layer.value("display", "");
            reply["messages"].push_back(
                {{"type", 2},
                 {"text", "no cell of " + display + " is left to show: its IJK box and thresholds exclude every cell"}});
        }
    }

    CModelGroupObj* FindDisplay(IViewer* viewer, const std::string& name) const {
        // Null for no viewer, for a viewer of another class and for an object of that name that is
        // not a model display; dynamic_cast of a null pointer is null, so callers need one test
        // only.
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
                // A step without a collection stays in the list with a default time, so the
                // entries keep matching the manager's step numbers one for one.
                const ktTime time = collection.IsEmpty() ? ktTime() : collection->GetTime();
                steps.push_back({{"step", numbers[s]}, {"date", {time.year, time.month, time.day}},
                                 {"text", time.ToString().str()}});
            }
        }
        layer["steps"] = steps;
        layer["activeStepIndex"] = display->GetTimeAnimate().GetActiveIndex();
    }

    // The summary vectors of a case whose keys match the pattern ('*' any
    // text, '?' one character), with their units; and the cases that have
    // a summary, for the page's vector picker.
    json Vectors(const std::string& modelID, const std::string& pattern) const {
        json out = {{"models", json::array()}, {"keys", json::array()}};
        ktModelManager* store = m_host.GetModelManager();
        for (int m = 0; store && m < store->GetModelCount(); ++m) {
            AUptr<ktModel> model = store->GetModelAt(m);
            AUptr<ktSummary> summary = model->GetSummary();
            if (!summary) continue;
            // Added before the id is compared, so the page gets every model with a summary even
            // when the requested id matches none and "keys" stays empty.
            out["models"].push_back(model->GetObjID().str());
            if (model->GetObjID().str() != modelID) continue;
            for (int v : summary->MatchVectors(CString(pattern))) {
                const ktSummaryVector& vector = summary->GetVector(v);
                out["keys"].push_back({{"key", vector.key.str()}, {"unit", vector.unit.str()}});
            }
        }
        return out;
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
            out["version"] = m_settings.version;
            reply["state"] = out;
            reply["ok"] = true;
            return;
        }
        if (what == "log") {
            reply["log"] = m_log;
            reply["ok"] = true;
            return;
        }
        if (what == "vectors") {
            reply["vectors"] = Vectors(message.value("model", ""), message.value("pattern", "*"));
            reply["ok"] = true;
            return;
        }
        // The queries above work without a display; the three left here all need one, so an
        // unknown name is refused before the display is looked up.
        if (what != "pick" && what != "history" && what != "connection") {
            reply["error"] = "unknown query \"" + what + "\"";
            return;
        }
        CModelGroupObj* display = FindDisplay(viewer, message.value("display", ""));
        if (!display) {
            reply["error"] = "no model display " + message.value("display", "");
            return;
        }
        if (what == "connection") {
            std::string error;
            json connection = ConnectionOf(*display, message.value("connection", json()), error);
            if (connection.is_null()) {
                reply["error"] = error;
                return;
            }
            reply["connection"] = connection;
            reply["ok"] = true;
            return;
        }
        // Tested by presence, so a "localGrid" of the wrong type gives an error and does not fall
        // through to a pick on the main grid with the same cell number.
        if (what == "pick" && message.contains("localGrid")) {
            std::string error;
            json local = message["localGrid"].is_string()
                             ? LocalGridPick(*display, message["localGrid"].get<std::string>(), message.value("cell", json()), error)
                             : json();
            if (local.is_null()) {
                // LocalGridPick sets an error whenever it returns null, so an empty one means that
                // it was not called because the name is not a text.
                reply["error"] = error.empty() ? "\"localGrid\" must be the name of a local grid" : error;
                return;
            }
            reply["pick"] = local;
            reply["ok"] = true;
            return;
        }
        AUptr<ktGrid> grid = display->GetGrid();
        const json cell = message.value("cell", json());
        // The range is tested on the long long, before the cast to int below, for the same reason
        // as in ConnectionOf.
        if (grid.IsEmpty() || !cell.is_number_integer() || cell.get<long long>() < 0 ||
            cell.get<long long>() >= grid->GetTotalCells()) {
            reply["error"] = "\"cell\" must be a natural cell index of the display's grid";
            return;
        }
        const int natural = static_cast<int>(cell.get<long long>());
        const int position = grid->CellNaturalIndex2GBDESCIndex(natural);
        json out = {{"display", display->GetName().str()},
                    {"natural", natural},
                    {"ijk", {grid->GetCellNaturalIIndex(natural), grid->GetCellNaturalJIndex(natural),
                             grid->GetCellNaturalKIndex(natural)}},
                    {"active", position >= 0}};
        AUptr<ktPropertyManager> manager = display->GetActiveManager();
        const int cells = grid->GetCells();
        // Reads one property at the picked cell, for both pick and history. A missing property, an
        // inactive cell, data of another length and a value that is not finite all give null, so
        // the callers can append the result without tests of their own.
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
                    // Runs over the same step numbers as the loop above, so values[s] belongs to
                    // steps[s]. With steps 0, 5 and 10, a property missing at 5 gives a null in
                    // second place and the value of step 10 stays third.
                    for (int s = 0; s < numbers.GetSize(); ++s)
                        values.push_back(valueOf(manager->FindProperty((*names)[n], numbers[s])));
                    series.push_back({{"name", (*names)[n].str()}, {"values", values}});
                }
            }
            out["steps"] = steps;
            out["series"] = series;
        }
        // The result goes under the query's own name, "pick" or "history". The undo state also
        // uses "history", but HandleMessage does not add that to a query's answer.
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
            // A well can occur in several collections and managers; the set keeps each name once
            // and sorted.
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
        for (const std::string& f : m_settings.guard.Folders()) folders.push_back(f);
        return {{"models", models}, {"folders", folders}, {"python", m_settings.allowPython}};
    }

    IServeHost& m_host;
    EngineSettings m_settings;
    // A plain pointer to the object m_loger owns, kept to reach Clear and Messages, which CLoger's
    // own type does not offer here. It is valid as long as m_loger holds the object.
    CaptureLoger* m_capture;
    AUptr<CLoger> m_loger;  // owns the capture
    AUptr<CLoger> m_previousLoger;
    std::map<IViewer*, webscene::CSceneExporter> m_exporters;
    std::map<int, Client> m_clients;
    // The last element of each is the next to undo or redo. An entry of m_redo is used for its
    // command alone, as its inverse is worked out again.
    std::vector<Done> m_undo, m_redo;
    int m_nextClient = 1;
    bool m_sceneMade = false;  // since the last ReleaseFreedMemory
    // Starts as an array and not as null, so an empty log is sent as [].
    json m_log = json::array();
};

ServeEngine::ServeEngine(IServeHost& host, EngineSettings settings)
    : m_impl(std::make_unique<Impl>(host, std::move(settings))) {}
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
ServeEngine::~ServeEngine() = default;
int ServeEngine::OpenClient() { return m_impl->OpenClient(); }
void ServeEngine::CloseClient(int client) { m_impl->CloseClient(client); }
std::string ServeEngine::HandleMessage(int client, const std::string& text) {
    return m_impl->HandleMessage(client, text);
}
ApiAnswer ServeEngine::HandleApi(const std::string& path, const std::map<std::string, std::string>& query) {
    return m_impl->HandleApi(path, query);
}
const nlohmann::json& ServeEngine::Log() const { return m_impl->Log(); }
void ServeEngine::ReleaseFreedMemory() { m_impl->ReleaseFreedMemory(); }

}  // namespace serve
