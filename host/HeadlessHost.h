// A host application without windows: viewers with one view each, console
// logging and progress (on stderr) or a logger of the caller's, one
// command-log adapter per viewer. The program and the embedding library
// (embed/) both host the commands on it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "AfxFunctions.h"
#include "HostModelStore.h"
#include "Loger.h"
#include "afxstr.h"

class IViewer;
class ktModelManager;

struct HostOptions {
    std::vector<std::string> viewers;  // empty: one viewer, View1
    std::string activeViewer;          // empty: the first
    std::string logFile;               // the active viewer's command log; empty: the default file
    bool quiet = false;                // no information messages or progress; warnings and errors still
    AUptr<CLoger> loger;               // the library's default logger; empty: the console's, on stderr
    bool progress = true;              // progress on stderr (not when quiet)
    std::string activeOption = "--active";  // how messages name the choice of the active viewer
};

class HeadlessHost {
public:
    explicit HeadlessHost(const HostOptions& options);
    ~HeadlessHost();
    HeadlessHost(const HeadlessHost&) = delete;
    HeadlessHost& operator=(const HeadlessHost&) = delete;

    // False (with a message in `error`) when the options name no usable set
    // of viewers.
    bool Start(std::string& error);
    // Opens the active viewer's command log to write it, taking its lock
    // (and repairing a torn end) before any command runs: false, with the
    // log and the reason (another process holding it names the holder),
    // when the session could not log what it runs.
    bool HoldActiveLog(std::string& error);
    // The same for a session that starts a log of its own: `makeRoom` clears
    // the log's name (false, with the reason, when it cannot), then the new
    // log is made and held. A log that another session made and finished
    // between the two is not written: its name is cleared again.
    bool HoldNewActiveLog(const std::function<bool(std::string&)>& makeRoom, std::string& error);
    IViewer* GetActiveViewer() const;
    std::vector<IViewer*> GetViewers() const;
    // Makes the view of the viewer the active one; the command log of the
    // session (the one the active view had) goes with it, so that what
    // follows is recorded in the same log. False without a view of it.
    bool SetActiveViewer(IViewer* viewer);
    ktModelManager* GetModelManager() const;
    void WriteState(nlohmann::json& out, const StoreStateOptions& options = StoreStateOptions()) const;

private:
    class View;
    HostOptions m_options;
    std::vector<std::unique_ptr<View>> m_views;
    std::unique_ptr<ktModelManager, ModelStoreDeleter> m_models;
};
