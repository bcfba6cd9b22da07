// A headless host for tests: named viewers with one view each, recording
// logger and progress reporter, a command log per viewer in a fresh folder.
#pragma once

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "AfxFunctions.h"
#include "RecordingLoger.h"
#include "XmlAdapter.h"
#include "ktCommand.h"
#include "ro3d.h"

// Sets up the process-wide state that command tests run in: default services, application path,
// viewers with their log adapters, and the active view. The TestHost constructor installs these in
// turn and its destructor takes them down, so two hosts must not live at once: the second would
// replace the first one's services, and the end of either destroys all viewers. Views only borrow
// their viewer and store, which must outlive their use.
class TestView : public IView {
public:
    TestView(IViewer* viewer, ktModelManager* store) : m_viewer(viewer), m_store(store) {}
    IViewer* GetViewer() override { return m_viewer; }
    ktModelManager* GetModelManager() override { return m_store; }
    void SetModelManager(ktModelManager* store) { m_store = store; }

private:
    IViewer* m_viewer;
    ktModelManager* m_store;
};

class TempDir {
public:
    TempDir() {
        std::random_device rd;
        path = std::filesystem::temp_directory_path() /
               ("dovazodo-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(path);
    }
    // Restores the owner's rights first, since a test may have left the folder read-only and its
    // entries could not then be removed. The error_code overloads keep a failure from throwing out
    // of the destructor.
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path, ec);
    }
    std::string File(const std::string& name) const { return (path / name).string(); }
    std::filesystem::path path;
};

class TestHost {
public:
    // Needs at least one name, because the first view becomes the active one. All views share the
    // given store.
    explicit TestHost(std::vector<std::string> names = {"View1"}, ktModelManager* store = nullptr)
        : loger(new RecordingLoger), progresser(new RecordingProgresser) {
        AfxSetDefaultLoger(AUptr<CLoger>(loger));
        AfxSetDefaultProgresser(AUptr<CProgresser>(progresser));
        AfxFunctions::SetAppPathName(CString(dir.path.string() + "/"));
        for (const std::string& name : names) {
            IViewer* viewer = AVS3D::CreateViewer(CString(name));
            views.push_back(std::make_unique<TestView>(viewer, store));
            AfxSetAdapter(viewer, AUptr<CXMLAdapter>(new CXMLAdapter(CXMLAdapter::MODE_APPEND, CString(LogFile(name)))));
        }
        AfxFunctions::SetActiveView(views.front().get());
        // The lambda holds this, so the destructor removes it before anything else. A viewer that
        // belongs to no view here yields false and leaves the active view as it was.
        AfxFunctions::SetViewActivator([this](IViewer* viewer) {
            for (size_t i = 0; i < views.size(); ++i)
                if (Viewer(i) == viewer) {
                    Activate(i);
                    return true;
                }
            return false;
        });
        // Both switches are static, so they are reset here and again in the destructor; a test
        // that turns one on does not affect the next.
        ktCommand::EnableTestMode(false);
        ktCommand::ExecuteOnActiveMasterView(false);
    }
    ~TestHost() {
        AfxFunctions::SetViewActivator(nullptr);
        AfxFunctions::SetActiveView(nullptr);
        // Must run before DestroyAllViewers, as the viewer pointers are still needed to release
        // each adapter and logger.
        for (auto& view : views) {
            AfxSetAdapter(view->GetViewer(), AUptr<CXMLAdapter>());
            AfxSetLoger(view->GetViewer(), AUptr<CLoger>());
        }
        AVS3D::DestroyAllViewers();
        AfxSetDefaultLoger(AUptr<CLoger>());
        AfxSetDefaultProgresser(AUptr<CProgresser>());
        ktCommand::EnableTestMode(false);
        ktCommand::ExecuteOnActiveMasterView(false);
    }

    std::string LogFile(const std::string& viewer) const { return dir.File(viewer + "-log.xml"); }
    IViewer* Viewer(size_t index = 0) const { return views[index]->GetViewer(); }
    // Null when the viewer is not a CViewer; index must be below views.size().
    CViewer* Engine(size_t index = 0) const { return dynamic_cast<CViewer*>(Viewer(index)); }
    void Activate(size_t index) { AfxFunctions::SetActiveView(views[index].get()); }

    // The records of a command log file, read back with a fresh adapter.
    AUptr<CRecordSet> ReadLog(const std::string& file) const {
        CXMLAdapter adapter(CXMLAdapter::MODE_OPEN, CString(file));
        if (!adapter.UseTable(CXMLAdapter::TABLE_COMMAND)) return AUptr<CRecordSet>();
        return adapter.Query("", "");
    }

    TempDir dir;
    // Owned by the handles installed as default services.
    RecordingLoger* loger;
    RecordingProgresser* progresser;
    std::vector<std::unique_ptr<TestView>> views;
};

// Builds a pair list from name/value texts, appending in order.
inline ktProp Pairs(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    ktProp list;
    for (const auto& p : pairs) list.AddPair(CString(p.first), CString(p.second));
    return list;
}

inline AUptr<ktCommand> MakeCommand(const char* className, const ktProp& id, const ktProp& prop = ktProp()) {
    return ktCommand::CreateCommand(className, id, prop);
}
