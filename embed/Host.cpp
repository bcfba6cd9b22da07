// dovazodo::Host over the command library: viewers of the engine with a view
// each, one model store, a command-log adapter per viewer, and a logger that
// hands the library's messages to the embedding program.
#include "dovazodo/Host.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "AVS3D.h"
#include "AfxFunctions.h"
#include "ConsoleLoger.h"
#include "DebugAssert.h"
#include "Loger.h"
#include "Renderer.h"
#include "StoreState.h"
#include "TextOut.h"
#include "XmlAdapter.h"
#include "dovazodo/Version.h"
#include "ktCommand.h"
#include "ktModel.h"
#include "ktProperty.h"

namespace dovazodo {

const char* LibraryVersion() { return DOVAZODO_VERSION_STRING; }

namespace {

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
    int Pass(MessageType type, const CString& text) {
        m_handler(type, AfxTextToUtf8(text.str()));
        return 0;
    }
    MessageHandler m_handler;
};

void PrintMessageBox(const CString& text) { std::fprintf(stderr, "%s\n", text.GetString()); }

}  // namespace

class Host::Impl {
public:
    class View : public IView {
    public:
        View(IViewer* viewer, ktModelManager* store) : m_viewer(viewer), m_store(store) {}
        IViewer* GetViewer() override { return m_viewer; }
        ktModelManager* GetModelManager() override { return m_store; }

    private:
        IViewer* m_viewer;
        ktModelManager* m_store;
    };

    explicit Impl(const HostOptions& options) {
        AfxSetMessageBoxHook(PrintMessageBox);
        if (options.messages)
            m_loger = AUptr<CLoger>(new HandlerLoger(options.messages));
        else
            m_loger = AUptr<CLoger>(new CConsoleLoger(stderr));
        AfxSetDefaultLoger(m_loger);
        std::error_code ec;
        AfxFunctions::SetAppPathName(CString(std::filesystem::current_path(ec).string() + "/"));

        std::vector<std::string> names = options.viewers;
        if (names.empty()) names.push_back("View1");
        const std::string active = options.activeViewer.empty() ? names.front() : options.activeViewer;
        View* activeView = nullptr;
        for (const std::string& name : names) {
            IViewer* viewer = AVS3D::CreateViewer(CString(name));
            if (!viewer) {
                Release();
                throw std::invalid_argument("viewer name given twice: " + name);
            }
            m_views.push_back(std::make_unique<View>(viewer, &m_store));
            if (name == active) activeView = m_views.back().get();
        }
        if (!activeView) {
            Release();
            throw std::invalid_argument("the active viewer names no viewer: " + active);
        }
        for (auto& view : m_views) {
            // As in the program: only the active view's log is written where
            // asked; the others beside the default file, on first use.
            CString file;
            if (view.get() == activeView)
                file = CString(options.logFile);
            else
                file = AfxFunctions::GetAppPathName() + "CommandFile_" + view->GetViewer()->GetName() + ".xml";
            AfxSetAdapter(view->GetViewer(), AUptr<CXMLAdapter>(new CXMLAdapter(CXMLAdapter::MODE_APPEND, file)));
        }
        AfxFunctions::SetActiveView(activeView);
    }

    ~Impl() { Release(); }

    void Release() {
        AfxFunctions::SetActiveView(nullptr);
        for (auto& view : m_views) {
            AfxGetViewerRenderer().Forget(view->GetViewer());
            AfxSetAdapter(view->GetViewer(), AUptr<CXMLAdapter>());
        }
        m_views.clear();
        AVS3D::DestroyAllViewers();
        AfxSetDefaultLoger(AUptr<CLoger>());
    }

    void Error(const std::string& text) const { m_loger->Message(CString(text), CLoger::Error); }

    std::vector<std::unique_ptr<View>> m_views;
    ktModelManager m_store;
    AUptr<CLoger> m_loger;
};

Host::Host(HostOptions options) {
    if (g_hostAlive.exchange(true)) throw std::logic_error("one dovazodo::Host at a time: another one is alive");
    try {
        m_impl = std::make_unique<Impl>(options);
    } catch (...) {
        g_hostAlive = false;
        throw;
    }
}

Host::~Host() {
    m_impl.reset();
    g_hostAlive = false;
}

std::vector<std::string> Host::Viewers() const {
    std::vector<std::string> names;
    for (const auto& view : m_impl->m_views) names.push_back(view->GetViewer()->GetName().str());
    return names;
}

std::string Host::ActiveViewer() const {
    IViewer* viewer = AfxFunctions::GetViewerofActiveView();
    return viewer ? viewer->GetName().str() : std::string();
}

bool Host::SetActiveViewer(const std::string& name) {
    for (const auto& view : m_impl->m_views)
        if (view->GetViewer()->GetName().str() == name) {
            AfxFunctions::SetActiveView(view.get());
            return true;
        }
    m_impl->Error("no viewer " + name);
    return false;
}

bool Host::Play(const std::string& commandFile) { return AfxPlayCommandFile(CString(commandFile)); }

bool Host::Execute(const std::string& className, const Pairs& ids, const Pairs& props) {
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
    if (width < 1 || height < 1 || width > CViewerRenderer::kMaxSize || height > CViewerRenderer::kMaxSize) {
        error = "a picture needs 1 to " + std::to_string(CViewerRenderer::kMaxSize) + " pixels a side";
        return false;
    }
    return RenderViewerToPng(viewer, pngFile, width, height, error);
}

std::string Host::State() const {
    nlohmann::json state;
    IViewer* active = AfxFunctions::GetViewerofActiveView();
    state["activeViewer"] = active ? nlohmann::json(active->GetName().str()) : nlohmann::json(nullptr);
    AVS3D::WriteState(state);
    WriteStoreState(m_impl->m_store, state["modelStore"]);
    ConvertStateTextsToUtf8(state);
    state["version"] = DOVAZODO_VERSION_STRING;
    return state.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<std::string> Host::Models() const {
    std::vector<std::string> ids;
    for (int m = 0; m < m_impl->m_store.GetModelCount(); ++m) ids.push_back(m_impl->m_store.GetModelAt(m)->GetObjID().str());
    return ids;
}

std::vector<float> Host::PropertyValues(const std::string& model, const std::string& property, int timeStep) const {
    AUptr<ktModel> found = m_impl->m_store.Find(CString(model));
    if (found.IsEmpty() || found->GetPropertyManagerCount() == 0) return {};
    AUptr<ktProperty> values = found->GetPropertyManager(0)->FindProperty(CString(property), timeStep);
    if (values.IsEmpty() || values->GetData().IsEmpty()) return {};
    const int count = values->GetDataCount();
    const char* data = values->GetData().get();
    std::vector<float> out(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // The store holds 4-byte integers or floats.
        if (values->GetDataType() == ktProperty::IntType) {
            int32_t v;
            std::memcpy(&v, data + 4 * static_cast<size_t>(i), 4);
            out[i] = static_cast<float>(v);
        } else {
            std::memcpy(&out[i], data + 4 * static_cast<size_t>(i), 4);
        }
    }
    return out;
}

}  // namespace dovazodo
