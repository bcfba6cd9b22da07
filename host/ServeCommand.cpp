// dovazodo serve: the host's viewer as a local web page. This file is the
// network side only (Boost.Beast, HTTP and WebSocket, on a thread of its
// own): it reads requests and frames, holds them to serve::RequestRules and
// hands them to the engine (serve::ServeEngine) on the one engine thread,
// the main thread, which alone touches the command layer, the viewers and
// the store. What the messages mean is docs/serve-protocol.md.
//
// Bounds: a request's header 16 KiB and body 64 KiB, a WebSocket message
// 1 MiB (8 MiB frames are read, then refused with an answer); each client
// has at most kMaxInFlight messages waiting for or holding an answer, and
// is not read while it has, so a client that does not read its answers
// holds a bounded amount of memory and the engine's queue takes the
// clients' messages in turn; accept errors (descriptors used up) wait
// before the next try.
#include "ServeCommand.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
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

#include "HeadlessHost.h"
#include "Subcommand.h"
#include "XmlLogFile.h"
#include "ktCommand.h"
#include "serve.h"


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

const size_t kMaxMessageBytes = 1 << 20;
const size_t kMaxFrameBytes = 8 << 20;
const size_t kMaxInFlight = 4;
// A connection that sends no complete request in this time is closed.
const auto kRequestTimeout = std::chrono::seconds(15);
// API answers larger than this are compressed when the browser accepts it.
const size_t kCompressAbove = 1024;

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Turns 16 random bytes into 32 lowercase hex digits, so the token needs no escaping in the URL or
// the cookie. An empty result means that the device could not be opened or gave too few bytes, and
// RunServe then refuses to start.
std::string RandomToken() {
    unsigned char bytes[16] = {0};
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    size_t got = 0;
    // read may hand over fewer bytes than asked for, so the loop goes on until the array is full.
    // When open failed, fd is -1, the loop is skipped and got stays 0, which the size test below
    // turns into the empty result.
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
        // The high half of the byte goes first: 0xa7 gives hex[10] and then hex[7], the text "a7".
        token += hex[b >> 4];
        token += hex[b & 15];
    }
    return token;
}

// The engine's view of the headless host.
class EngineHost : public serve::IServeHost {
public:
    explicit EngineHost(HeadlessHost& host) : m_host(host) {}
    IViewer* GetActiveViewer() const override { return m_host.GetActiveViewer(); }
    void SetActiveViewer(IViewer* viewer) override { m_host.SetActiveViewer(viewer); }
    ktModelManager* GetModelManager() const override { return m_host.GetModelManager(); }
    void WriteState(json& out) const override { m_host.WriteState(out); }

private:
    HeadlessHost& m_host;
};

serve::RequestFacts FactsOf(const Request& request, bool upgrade) {
    serve::RequestFacts facts;
    facts.target = std::string(request.target());
    for (auto range = request.equal_range(http::field::host); range.first != range.second; ++range.first)
        facts.hosts.emplace_back(range.first->value());
    auto origin = request.find(http::field::origin);
    if (origin != request.end()) facts.origin = std::string(origin->value());
    facts.authorization = std::string(request[http::field::authorization]);
    facts.upgrade = upgrade;
    return facts;
}

// A HEAD answer keeps the headers (its Content-Length among them), not the body.
void Finish(Response& response, bool head, bool keepAlive) {
    response.keep_alive(keepAlive);
    response.prepare_payload();
    if (head) response.body().clear();
}

std::shared_ptr<Response> Plain(unsigned version, bool head, bool keepAlive, int status, const std::string& text) {
    auto response = std::make_shared<Response>(static_cast<http::status>(status), version);
    response->set(http::field::content_type, "text/plain; charset=utf-8");
    response->set(http::field::cache_control, "no-store");
    response->body() = text;
    Finish(*response, head, keepAlive);
    return response;
}

// ---- the network side ----

class Server;

class WebSocketSession : public std::enable_shared_from_this<WebSocketSession> {
public:
    WebSocketSession(tcp::socket&& socket, Server& server) : m_ws(std::move(socket)), m_server(server) {}
    void Run(Request request);
    // The engine's answer to one of this client's messages.
    void Send(std::string text);

private:
    void OnAccept(beast::error_code ec);
    void Read();
    void OnRead(beast::error_code ec, size_t bytes);
    void Write();

    websocket::stream<beast::tcp_stream> m_ws;
    beast::flat_buffer m_buffer;
    std::deque<std::string> m_queue;  // answers waiting to be written
    size_t m_inFlight = 0;            // messages read whose answer is not written yet
    bool m_reading = false;
    bool m_closed = false;
    int m_client = 0;
    Server& m_server;
};

// Handles one request at a time: Read leads to OnRead, the answer goes out through Send, and Send
// starts the next Read. An upgrade leaves this circle and passes the socket to a WebSocketSession.
// As there, the pending callbacks keep the object alive.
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
    // A parser serves one message only, so Read builds a new one in place for each request.
    std::optional<http::request_parser<http::string_body>> m_parser;
    Server& m_server;
};

class Server {
public:
    Server(asio::io_context& net, asio::io_context& engineContext, serve::ServeEngine& engine, std::string token,
           fs::path web)
        : m_net(net), m_engineContext(engineContext), m_engine(engine), m_acceptor(net), m_retry(net),
          m_token(std::move(token)), m_files(std::move(web)), m_rules(m_token, 0) {}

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
        m_rules = serve::RequestRules(m_token, m_port);
        Accept();
        return true;
    }
    int Port() const { return m_port; }
    void Close() {
        beast::error_code ec;
        m_acceptor.close(ec);
        m_retry.cancel();
    }

    serve::Refusal Check(const Request& request, bool upgrade) const {
        return m_rules.Check(FactsOf(request, upgrade));
    }

    void Handle(Request request, std::shared_ptr<HttpSession> session) {
        const bool head = request.method() == http::verb::head;
        const bool keepAlive = request.keep_alive();
        const unsigned version = request.version();
        if (const serve::Refusal refusal = Check(request, false)) {
            session->Send(Plain(version, head, keepAlive, refusal.status, refusal.text));
            return;
        }
        if (request.method() != http::verb::get && !head) {
            auto response = Plain(version, false, keepAlive, 405, "only GET and HEAD");
            response->set(http::field::allow, "GET, HEAD");
            session->Send(response);
            return;
        }
        const serve::Target target = serve::ParseTarget(std::string(request.target()));
        const bool gzip = serve::AcceptsGzip(std::string(request[http::field::accept_encoding]));
        if (target.path.rfind("/api/", 0) == 0) {
            asio::post(m_engineContext, [this, target, head, keepAlive, version, gzip, session] {
                const auto begun = std::chrono::steady_clock::now();
                serve::ApiAnswer answer = m_engine.HandleApi(target.path, target.query);
                const double engineMs = MillisecondsSince(begun);
                asio::post(m_net, [answer = std::move(answer), head, keepAlive, version, gzip, session, engineMs] {
                    const auto packing = std::chrono::steady_clock::now();
                    auto response = std::make_shared<Response>(static_cast<http::status>(answer.status), version);
                    response->set(http::field::content_type, answer.contentType);
                    response->set(http::field::cache_control, "no-store");
                    if (!answer.disposition.empty()) response->set(http::field::content_disposition, answer.disposition);
                    response->set(http::field::vary, "Accept-Encoding");
                    std::string packed;
                    if (gzip && answer.body.size() > kCompressAbove && answer.contentType != "image/png")
                        packed = serve::Gzip(answer.body, 1);
                    if (!packed.empty() && packed.size() < answer.body.size()) {
                        response->set(http::field::content_encoding, "gzip");
                        response->body() = std::move(packed);
                    } else {
                        response->body() = std::move(answer.body);
                    }
                    // Where the answer's time went, for the page's timings.
                    response->set("Server-Timing", "engine;dur=" + std::to_string(engineMs) +
                                                       ", gzip;dur=" + std::to_string(MillisecondsSince(packing)));
                    Finish(*response, head, keepAlive);
                    session->Send(response);
                });
            });
            return;
        }
        session->Send(StaticFile(request, target.path, head, keepAlive));
    }

    // Runs the engine's answer to a WebSocket message and hands it back.
    void Submit(int client, std::string text, std::optional<std::string> refusal,
                std::function<void(std::string)> done) {
        asio::post(m_engineContext, [this, client, text = std::move(text), refusal, done = std::move(done)] {
            std::string answer = refusal ? *refusal : m_engine.HandleMessage(client, text);
            asio::post(m_net, [answer = std::move(answer), done] { done(answer); });
            m_engine.ReleaseFreedMemory();
        });
    }
    void OpenClient(std::function<void(int)> done) {
        asio::post(m_engineContext, [this, done = std::move(done)] {
            const int client = m_engine.OpenClient();
            asio::post(m_net, [client, done] { done(client); });
        });
    }
    void CloseClient(int client) {
        asio::post(m_engineContext, [this, client] { m_engine.CloseClient(client); });
    }

private:
    void Accept() {
        m_acceptor.async_accept(asio::make_strand(m_net), [this](beast::error_code ec, tcp::socket socket) {
            if (ec == asio::error::operation_aborted || !m_acceptor.is_open()) return;
            if (ec) {
                // Descriptors used up (or another passing fault): wait, a
                // little longer each time, instead of spinning on the error.
                m_backoff = std::min(std::max(m_backoff * 2, std::chrono::milliseconds(10)),
                                     std::chrono::milliseconds(250));
                m_retry.expires_after(m_backoff);
                m_retry.async_wait([this](beast::error_code wait) {
                    if (!wait) Accept();
                });
                return;
            }
            m_backoff = std::chrono::milliseconds(0);
            // Answers go out as soon as they are written: with Nagle's
            // algorithm a small answer waits for the browser's delayed
            // acknowledgement of the one before (40 ms on Linux).
            beast::error_code option;
            socket.set_option(tcp::no_delay(true), option);
            std::make_shared<HttpSession>(std::move(socket), *this)->Run();
            Accept();
        });
    }

    std::shared_ptr<Response> StaticFile(const Request& request, const std::string& path, bool head,
                                         bool keepAlive) {
        const serve::StaticAnswer file = m_files.Get(path, std::string(request[http::field::accept_encoding]),
                                                     std::string(request[http::field::if_none_match]));
        if (file.etag.empty()) return Plain(request.version(), head, keepAlive, file.status, file.body);
        auto response = std::make_shared<Response>(static_cast<http::status>(file.status), request.version());
        response->set(http::field::content_type, file.contentType);
        // Kept, but asked for again each time: a changed file is seen at
        // once, an unchanged one costs a "304 Not Modified".
        response->set(http::field::cache_control, "no-cache");
        response->set(http::field::etag, file.etag);
        response->set(http::field::vary, "Accept-Encoding");
        if (!file.encoding.empty()) response->set(http::field::content_encoding, file.encoding);
        // The page may talk to this server only.
        response->set("Content-Security-Policy",
                      "default-src 'self'; connect-src 'self' ws://" + std::string(request[http::field::host]) +
                          "; img-src 'self' blob: data:; style-src 'self' 'unsafe-inline'; script-src 'self' "
                          "'unsafe-inline'");
        response->set("X-Content-Type-Options", "nosniff");
        response->set("Referrer-Policy", "no-referrer");
        response->body() = file.body;
        if (file.status == 304) {
            response->keep_alive(keepAlive);
            return response;
        }
        Finish(*response, head, keepAlive);
        return response;
    }

    asio::io_context& m_net;
    asio::io_context& m_engineContext;
    serve::ServeEngine& m_engine;
    tcp::acceptor m_acceptor;
    asio::steady_timer m_retry;
    std::chrono::milliseconds m_backoff{0};
    std::string m_token;
    serve::StaticFiles m_files;
    serve::RequestRules m_rules;
    int m_port = 0;
};

void HttpSession::Read() {
    m_parser.emplace();
    m_parser->header_limit(16 * 1024);
    m_parser->body_limit(64 * 1024);
    m_stream.expires_after(kRequestTimeout);
    http::async_read(m_stream, m_buffer, *m_parser,
                     beast::bind_front_handler(&HttpSession::OnRead, shared_from_this()));
}

void HttpSession::OnRead(beast::error_code ec, size_t) {
    if (ec) {
        // A request too large or not HTTP gets its status before the close;
        // a connection closed or timed out just ends.
        const bool httpError = &ec.category() == &http::make_error_code(http::error::bad_target).category();
        int status = 0;
        if (ec == http::error::header_limit)
            status = 431;
        else if (ec == http::error::body_limit)
            status = 413;
        else if (httpError && ec != http::error::end_of_stream && ec != http::error::partial_message)
            status = 400;
        if (status != 0) {
            const char* text = status == 431 ? "request header over the limit of 16 KiB"
                               : status == 413 ? "request body over the limit of 64 KiB"
                                               : "malformed request";
            Send(Plain(11, false, false, status, text));
            return;
        }
        beast::error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        return;
    }
    Request request = m_parser->release();
    if (websocket::is_upgrade(request)) {
        if (const serve::Refusal refusal = m_server.Check(request, true)) {
            Send(Plain(request.version(), false, false, refusal.status, refusal.text));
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
    // async_write keeps a reference to the response, not a copy, so the callback holds it until
    // the last byte is sent. It also needs it afterwards, to see whether the connection is to be
    // kept.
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
    // Both options have to be in place before the handshake starts, since they govern it and the
    // first read.
    m_ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    m_ws.read_message_max(kMaxFrameBytes);
    m_ws.async_accept(request, beast::bind_front_handler(&WebSocketSession::OnAccept, shared_from_this()));
}

void WebSocketSession::OnAccept(beast::error_code ec) {
    if (ec) return;
    auto self = shared_from_this();
    m_server.OpenClient([self](int client) {
        self->m_client = client;
        self->Read();
    });
}

// Reads the next message unless this client has kMaxInFlight waiting.
void WebSocketSession::Read() {
    if (m_reading || m_closed || m_inFlight >= kMaxInFlight) return;
    m_reading = true;
    m_buffer.consume(m_buffer.size());
    m_ws.async_read(m_buffer, beast::bind_front_handler(&WebSocketSession::OnRead, shared_from_this()));
}

void WebSocketSession::OnRead(beast::error_code ec, size_t bytes) {
    m_reading = false;
    if (ec) {
        // Closed, or a frame Beast refused (too big, or text that is not
        // UTF-8, which RFC 6455 requires us to close with 1007).
        m_closed = true;
        m_server.CloseClient(m_client);
        return;
    }
    // Refusals take the engine's queue too, so that answers keep the order
    // of the messages.
    std::optional<std::string> refusal;
    if (!m_ws.got_text())
        refusal = json{{"ok", false}, {"error", "only text messages are understood"}}.dump();
    else if (bytes > kMaxMessageBytes)
        refusal = json{{"ok", false},
                       {"error", "message of " + std::to_string(bytes) + " bytes is over the limit of " +
                                     std::to_string(kMaxMessageBytes)}}
                      .dump();
    ++m_inFlight;
    auto self = shared_from_this();
    m_server.Submit(m_client, refusal ? std::string() : beast::buffers_to_string(m_buffer.data()), refusal,
                    [self](std::string answer) { self->Send(std::move(answer)); });
    Read();
}

void WebSocketSession::Send(std::string text) {
    // Beast allows one write at a time on a stream. A size of 1 means that nothing was being sent,
    // so the write starts here; otherwise the running one goes on with this text when it ends. If
    // B is added while A is being sent, the size is 2 and A's callback sends B.
    m_queue.push_back(std::move(text));
    if (m_queue.size() == 1) Write();
}

void WebSocketSession::Write() {
    m_ws.text(true);
    auto self = shared_from_this();
    m_ws.async_write(asio::buffer(m_queue.front()), [self](beast::error_code ec, size_t) {
        if (ec) {
            self->m_queue.clear();
            return;
        }
        self->m_queue.pop_front();
        --self->m_inFlight;
        if (!self->m_queue.empty()) self->Write();
        self->Read();
    });
}

std::string FreshTemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "dovazodo-serve-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X characters, so it needs a buffer it may
    // change, with the closing NUL included. The folder is created for this user alone.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) return std::string();
    return std::string(buffer.data());
}

extern "C" char** environ;

// `dovazodo open CASE... --out DIR` in a child process: the cases' command
// file, written as that subcommand writes it; empty when it failed.
std::string OpenCaseCommandFile(const std::vector<std::string>& caseFiles, const fs::path& out) {
    std::error_code ec;
    const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
    if (ec) return std::string();
    std::vector<std::string> args = {self, "open"};
    args.insert(args.end(), caseFiles.begin(), caseFiles.end());
    args.insert(args.end(), {"--out", out.string()});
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

// The page beside the program, in ../share/dovazodo/web, in the build tree as
// where it is installed.
static fs::path DefaultPageFolder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path("share/dovazodo/web") : self.parent_path().parent_path() / "share" / "dovazodo" / "web";
}

int RunServe(const ServeOptions& options) {
    std::error_code ec;
    const std::string scratch = FreshTemporaryFolder();
    if (scratch.empty()) {
        std::fprintf(stderr, "dovazodo: cannot make a temporary folder\n");
        return 1;
    }
    // The folder stays only while it holds the session's log: a session that
    // logged elsewhere (--log), or failed to start before any command was
    // logged, leaves nothing.
    struct ScratchCleanup {
        const std::string& folder;
        const std::string& log;
        bool serving = false;
        ~ScratchCleanup() {
            std::error_code ignored;
            const bool holdsLog = fs::path(log).parent_path() == fs::path(folder) && fs::exists(log, ignored);
            if (!holdsLog || (!serving && !HasRecords())) fs::remove_all(folder, ignored);
        }
        // A record follows the log's short head at once when there is one.
        bool HasRecords() const {
            std::ifstream in(log, std::ios::binary);
            std::string head(4096, '\0');
            in.read(head.data(), static_cast<std::streamsize>(head.size()));
            head.resize(static_cast<size_t>(in.gcount()));
            return head.find("<Command>") != std::string::npos;
        }
    };
    // Each session starts a fresh command log, so that the page's download
    // replays this session alone; an existing file is never overwritten.
    std::string logPath = options.logPath.empty() ? (fs::path(scratch) / "commands.xml").string() : options.logPath;
    ScratchCleanup cleanup{scratch, logPath};
    // The log must not exist yet; one that another session is writing has
    // that session named, as play names it.
    const auto noLogYet = [&logPath](std::string& why) {
        std::error_code missing;
        if (!fs::exists(logPath, missing)) return true;
        CString holder;
        why = CXMLLogFile::IsHeldElsewhere(CString(logPath), holder)
                  ? "cannot write the command log " + logPath + ": " + holder.str()
                  : "the command log " + logPath + " exists already; serve starts a fresh one";
        return false;
    };
    std::string error;
    if (!noLogYet(error)) {
        std::fprintf(stderr, "dovazodo: %s\n", error.c_str());
        return 1;
    }
    const fs::path web = options.webDir.empty() ? DefaultPageFolder() : fs::path(options.webDir);
    if (!fs::is_regular_file(web / "index.html", ec)) {
        std::fprintf(stderr, "dovazodo: no page in %s (index.html is missing)\n", web.string().c_str());
        return 1;
    }
    const std::vector<std::string> missing = serve::StaticFiles(web).MissingModules();
    if (!missing.empty()) {
        std::string list;
        for (const std::string& file : missing) list += (list.empty() ? "" : ", ") + file;
        std::fprintf(stderr, "dovazodo: the page's modules are missing (%s); install them with: cd %s && npm ci\n",
                     list.c_str(), web.string().c_str());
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
    if (!host.Start(error)) {
        std::fprintf(stderr, "dovazodo: %s\n", error.c_str());
        return 2;
    }
    // Made and held from before the first command to the end: of two
    // sessions started at once on one log, the second stops here.
    if (!host.HoldNewActiveLog(noLogYet, error)) {
        std::fprintf(stderr, "dovazodo: %s\n", error.c_str());
        return 1;
    }

    serve::EngineSettings settings;
    settings.logPath = logPath;
    settings.scratch = scratch;
    settings.allowPython = options.allowPython;
    settings.version = DOVAZODO_VERSION;
    settings.console = stderr;
    settings.showInformation = !options.quiet;
    if (!options.openCases.empty()) {
        // The cases' own folders are the ones their files come from.
        const std::string file = OpenCaseCommandFile(options.openCases, fs::path(scratch) / "open");
        if (file.empty()) {
            std::fprintf(stderr, "dovazodo: opening %s failed\n", options.openCases.front().c_str());
            return 1;
        }
        for (const std::string& openCase : options.openCases)
            settings.guard.Allow(fs::absolute(openCase, ec).parent_path());
        if (!AfxPlayCommandFile(CString(file))) {
            std::fprintf(stderr, "dovazodo: playing %s failed\n", file.c_str());
            return 1;
        }
    }
    for (const std::string& file : options.files) {
        settings.guard.Allow(fs::absolute(file, ec).parent_path());
        if (!AfxPlayCommandFile(CString(file))) {
            std::fprintf(stderr, "dovazodo: playing %s failed\n", file.c_str());
            return 1;
        }
    }
    // Commands from the page act on the active viewer, as they will when
    // their log is replayed.
    ktCommand::ExecuteOnActiveMasterView(true);

    EngineHost engineHost(host);
    serve::ServeEngine engine(engineHost, settings);
    // The engine's queue goes before the network's: handlers still queued
    // for the engine hold sessions whose sockets belong to the network's
    // context, which must outlive them.
    asio::io_context net(1);
    asio::io_context engineContext(1);
    Server server(net, engineContext, engine, token, web);
    if (!server.Listen(options.bind, options.port, error)) {
        std::fprintf(stderr, "dovazodo: %s\n", error.c_str());
        return 1;
    }
    cleanup.serving = true;
    const std::string shownHost = options.bind.find(':') != std::string::npos ? "[" + options.bind + "]" : options.bind;
    std::printf("dovazodo: serving http://%s:%d/?token=%s\n", shownHost.c_str(), server.Port(), token.c_str());
    std::printf("dovazodo: command log %s\n", logPath.c_str());
    if (!options.allowPython)
        std::fprintf(stderr, "dovazodo: the page may not run Python (the calculator); --allow-python allows it\n");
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
        "Exit status: 0 after SIGINT or SIGTERM, 1 when a file could not be played, the page's files are missing or "
        "the address not be listened on, 2 on bad usage.");
    auto o = std::make_shared<ServeOptions>();
    serve->add_option("FILE", o->files, "command files to play first, in order")
        ->type_name("")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    serve->add_option("--open", o->openCases,
                      "open a simulator case first, as `dovazodo open CASE` does; repeat to compare several")
        ->check(CLI::ExistingFile)
        ->type_name("CASE")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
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
    serve->add_option("--web", o->webDir, "the page's folder (default: ../share/dovazodo/web beside the program)")
        ->type_name("DIR");
    serve->add_flag("--allow-python", o->allowPython,
                    "let the page run Python (the calculator) inside this server, with your rights");
    return {serve, [o] { return RunServe(*o); }};
}
