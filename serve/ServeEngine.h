// The engine side of `dovazodo serve`, without the network: each message of
// a client's WebSocket in, one JSON answer out (docs/serve-protocol.md), and
// the data requests of the page (/api/...). It alone touches the command
// layer, the viewers and the store, on the one thread that calls it.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "FolderGuard.h"

class IViewer;
class ktModelManager;

namespace serve {

// The version of the messages docs/serve-protocol.md describes.
constexpr int kProtocolVersion = 2;

// What the engine needs of its host application.
class IServeHost {
public:
    virtual ~IServeHost() = default;
    virtual IViewer* GetActiveViewer() const = 0;
    virtual void SetActiveViewer(IViewer* viewer) = 0;
    virtual ktModelManager* GetModelManager() const = 0;
    // What `dovazodo play --state` writes.
    virtual void WriteState(nlohmann::json& out) const = 0;
};

struct EngineSettings {
    std::string logPath;        // the session's command log, served by /api/log
    FolderGuard guard;          // where commands may open files
    std::string scratch;        // a private folder for snapshots
    bool allowPython = false;   // commands that run Python are refused unless set
    std::string version;        // the program's, in the state query
    std::FILE* console = nullptr;  // the commands' messages are echoed here too
    bool showInformation = true;   // information messages among them
};

// An answer to a data request: an HTTP status and its body.
struct ApiAnswer {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::string disposition;  // Content-Disposition, empty for none
};

class ServeEngine {
public:
    ServeEngine(IServeHost& host, EngineSettings settings);
    ~ServeEngine();
    ServeEngine(const ServeEngine&) = delete;
    ServeEngine& operator=(const ServeEngine&) = delete;

    // A client (one WebSocket) comes and goes; its view size is its own.
    int OpenClient();
    void CloseClient(int client);

    // One text message of a client, answered with one JSON text.
    std::string HandleMessage(int client, const std::string& text);
    // A data request: its decoded path (/api/...) and query.
    ApiAnswer HandleApi(const std::string& path, const std::map<std::string, std::string>& query);

    // Every command that ran from the page, as logged.
    const nlohmann::json& Log() const;

    // Gives the system back what the last scene's temporaries freed (the
    // heaps of the picture threads keep it otherwise, tens of megabytes at
    // ten million cells, and the next change's peak would build on it);
    // nothing when no scene was made since. For the host to call once the
    // answer is on its way.
    void ReleaseFreedMemory();

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace serve
