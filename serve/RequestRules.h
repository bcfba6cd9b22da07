// The rules every HTTP request and WebSocket upgrade of `dovazodo serve` is
// held to, on the request's texts alone (no network): one Host, ours; an
// Origin, when sent, our own page; the access token on everything but the
// page's own files.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace serve {

// A request target: its path and query, percent-decoded.
struct Target {
    std::string path;
    std::map<std::string, std::string> query;
    bool valid = true;  // false on a malformed escape, a NUL or a control character
};
Target ParseTarget(const std::string& target);

// What the rules read of a request.
struct RequestFacts {
    std::string target;
    std::vector<std::string> hosts;      // every Host header
    std::optional<std::string> origin;   // the Origin header, when sent
    std::string authorization;           // the Authorization header, or empty
    bool upgrade = false;                // a WebSocket upgrade
};

struct Refusal {
    int status = 0;  // 0: allowed
    std::string text;
    explicit operator bool() const { return status != 0; }
};

class RequestRules {
public:
    RequestRules(std::string token, int port) : m_token(std::move(token)), m_port(port) {}

    // Why the request is refused, or an empty refusal. The page's own files
    // need no token (they hold nothing of the session); the data requests
    // (/api/...) and the WebSocket (/ws) need it, as "Authorization: Bearer
    // TOKEN" or as the query's "token".
    Refusal Check(const RequestFacts& request) const;
    // True for a path that needs the token.
    static bool NeedsToken(const std::string& path);

private:
    bool HostAllowed(const std::string& host) const;
    bool TokenGiven(const RequestFacts& request, const Target& target) const;

    std::string m_token;
    int m_port;
};

// Compares two secrets in a time that does not depend on where they differ.
bool SameSecret(const std::string& a, const std::string& b);

}  // namespace serve
