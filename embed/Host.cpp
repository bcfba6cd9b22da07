// dovazodo::Host over the command library: the program's headless host
// (viewers of the engine with a view each, one model store, a command-log
// adapter per viewer) with a logger that hands the library's messages to the
// embedding program.
#include "dovazodo/Host.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "AVS3D.h"
#include "AfxFunctions.h"
#include "ConsoleLoger.h"
#include "HeadlessHost.h"
#include "Loger.h"
#include "Renderer.h"
#include "TextOut.h"
#include "dovazodo/Version.h"
#include "ktCommand.h"
#include "ktModel.h"
#include "ktProperty.h"

namespace dovazodo {

// Runs the command library in-process behind Host, whose calls forward to an Impl holding the
// headless host and its logger. Construction claims a process-wide flag, then picks the logger and
// starts the headless host; destruction undoes this in reverse. Commands enter through Play or
// Execute and change the viewers and the model store, which the picture, state, model and property
// calls then read. Some calls go through process-wide library functions rather than through Impl,
// which is why two hosts must not overlap.
const char* LibraryVersion() { return DOVAZODO_VERSION_STRING; }

namespace {

// Set from the start of a Host's construction until its teardown is complete. It is atomic so that
// two threads constructing at once cannot both find it clear.
std::atomic<bool> g_hostAlive{false};

// The library's messages to the embedding program's handler, in UTF-8.
class HandlerLoger : public CLoger {
public:
    explicit HandlerLoger(MessageHandler handler) : m_handler(std::move(handler)) {}

protected:
    int OnInfomation(const CString& text) override { return Pass(MessageType::Information, text); }
    int OnQuestion(const CString& text) override { return Pass(MessageType::Question, text); }
    int OnWarning(const CString& text) override { return Pass(MessageType::Warning, text); }
    int OnError(const CString& text) override { return Pass(MessageType::Error, text); }

private:
    // Every message kind gets the same result, 0, so the handler can observe a question but cannot
    // answer it.
    int Pass(MessageType type, const CString& text) {
        m_handler(type, AfxTextToUtf8(text.str()));
        return 0;
    }
    MessageHandler m_handler;
};

}  // namespace

// The program's headless host, with the embedding program's message handler
// as the library's default logger and no progress on stderr.
class Host::Impl {
public:
    // An empty std::function tests false and selects the console logger. The same logger object
    // goes into the settings and stays in m_loger, so Error reaches the same destination as the
    // library's own messages.
    explicit Impl(const HostOptions& options)
        : m_loger(options.messages ? AUptr<CLoger>(new HandlerLoger(options.messages))
                                   : AUptr<CLoger>(new CConsoleLoger(stderr))) {
        ::HostOptions settings;
        settings.viewers = options.viewers;
        settings.activeViewer = options.activeViewer;
        settings.logFile = options.logFile;
        settings.loger = m_loger;
        settings.progress = false;
        settings.activeOption = "the active viewer";
        m_host = std::make_unique<HeadlessHost>(settings);
        std::string error;
        // A constructor that throws never runs its own destructor, so the cleanup has to be called
        // here before the error text leaves as an exception.
        if (!m_host->Start(error)) {
            Release();
            throw std::invalid_argument(error);
        }
    }

    ~Impl() { Release(); }

    // The handler may not outlive the host: the library keeps no logger of it.
    void Release() {
        // The headless host goes first, while the default logger is still in place for anything
        // its teardown reports.
        m_host.reset();
        AfxSetDefaultLoger(AUptr<CLoger>());
    }

    void Error(const std::string& text) const { m_loger->Message(CString(text), CLoger::Error); }
    HeadlessHost& Headless() const { return *m_host; }
    ktModelManager& Store() const { return *m_host->GetModelManager(); }

private:
    AUptr<CLoger> m_loger;
    std::unique_ptr<HeadlessHost> m_host;
};

Host::Host(HostOptions options) {
    // exchange returns the previous value. When that was true this throws with the flag still set,
    // which is right because it belongs to the living host.
    if (g_hostAlive.exchange(true)) throw std::logic_error("one dovazodo::Host at a time: another one is alive");
    try {
        m_impl = std::make_unique<Impl>(options);
    } catch (...) {
        // ~Host does not run after a failed construction. Without this reset, one bad set of
        // options would block every later Host in the process.
        g_hostAlive = false;
        throw;
    }
}

Host::~Host() {
    // Teardown must finish before the flag is cleared: Release empties the process-wide default
    // logger, and a new Host started too early could lose its own.
    m_impl.reset();
    g_hostAlive = false;
}

std::vector<std::string> Host::Viewers() const {
    std::vector<std::string> names;
    for (IViewer* viewer : m_impl->Headless().GetViewers()) names.push_back(viewer->GetName().str());
    return names;
}

std::string Host::ActiveViewer() const {
    IViewer* viewer = AfxFunctions::GetViewerofActiveView();
    return viewer ? viewer->GetName().str() : std::string();
}

bool Host::SetActiveViewer(const std::string& name) {
    for (IViewer* viewer : m_impl->Headless().GetViewers())
        if (viewer->GetName().str() == name) {
            m_impl->Headless().SetActiveViewer(viewer);
            return true;
        }
    m_impl->Error("no viewer " + name);
    return false;
}

bool Host::Play(const std::string& commandFile) { return AfxPlayCommandFile(CString(commandFile)); }

bool Host::Execute(const std::string& className, const Pairs& ids, const Pairs& props) {
    // Checked before the pair lists are built, so that an unknown name gets its own message,
    // distinct from a known class whose creation fails below.
    if (!ktCommand::FindRuntimeClass(CString(className))) {
        m_impl->Error("unknown command class " + className);
        return false;
    }
    ktProp idList, propList;
    for (const auto& pair : ids) idList.AddPair(CString(pair.first), CString(pair.second));
    for (const auto& pair : props) propList.AddPair(CString(pair.first), CString(pair.second));
    AUptr<ktCommand> command = ktCommand::CreateCommand(CString(className), idList, propList);
    if (command.IsEmpty()) {
        m_impl->Error("command " + className + " could not be created");
        return false;
    }
    // Playback may have left every command on the active viewer; a command
    // executed here acts on the viewer it names.
    ktCommand::ExecuteOnActiveMasterView(false);
    return command->Execute(true);
}

bool Host::DrawPicture(const std::string& pngFile, int width, int height, std::string& error) {
    IViewer* viewer = AfxFunctions::GetViewerofActiveView();
    if (!viewer) {
        error = "no active viewer";
        return false;
    }
    // Both limits are inclusive: a side of 1 or of kMaxSize passes, 0 or kMaxSize + 1 is refused
    // before any rendering.
    if (width < 1 || height < 1 || width > CViewerRenderer::kMaxSize || height > CViewerRenderer::kMaxSize) {
        error = "a picture needs 1 to " + std::to_string(CViewerRenderer::kMaxSize) + " pixels a side";
        return false;
    }
    return RenderViewerToPng(viewer, pngFile, width, height, error);
}

std::string Host::State() const {
    nlohmann::json state;
    m_impl->Headless().WriteState(state);
    state["version"] = DOVAZODO_VERSION_STRING;
    // With the replace handler, bytes that are not valid UTF-8 become the replacement character;
    // the default handler would throw on them.
    return state.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<std::string> Host::Models() const {
    std::vector<std::string> ids;
    for (int m = 0; m < m_impl->Store().GetModelCount(); ++m) ids.push_back(m_impl->Store().GetModelAt(m)->GetObjID().str());
    return ids;
}

std::vector<float> Host::PropertyValues(const std::string& model, const std::string& property, int timeStep) const {
    AUptr<ktModel> found = m_impl->Store().Find(CString(model));
    if (found.IsEmpty() || found->GetPropertyManagerCount() == 0) return {};
    AUptr<ktProperty> values = found->GetPropertyManager(0)->FindProperty(CString(property), timeStep);
    // A property that exists but holds no data gives the same empty result as a missing one.
    if (values.IsEmpty() || values->GetData().IsEmpty()) return {};
    const int count = values->GetDataCount();
    const char* data = values->GetData().get();
    std::vector<float> out(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // The store holds 4-byte integers or floats.
        if (values->GetDataType() == ktProperty::IntType) {
            int32_t v;
            // Values are copied out of the raw byte buffer, which avoids alignment and aliasing
            // trouble; element 3 comes from bytes 12 to 15. The index is widened first so that the
            // offset is not computed in int.
            std::memcpy(&v, data + 4 * static_cast<size_t>(i), 4);
            // A float holds whole numbers exactly only up to 16777216, so 16777217 comes out as
            // 16777216.
            out[i] = static_cast<float>(v);
        } else {
            std::memcpy(&out[i], data + 4 * static_cast<size_t>(i), 4);
        }
    }
    return out;
}

}  // namespace dovazodo
