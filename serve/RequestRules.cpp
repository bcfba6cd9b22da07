/*
 * Decides from a request's texts whether it may go on, and gives a status and a reason when it may
 * not. Check first requires a single Host header, then parses the target, then tests Host, Origin,
 * the WebSocket path and the token in turn, stopping at the first failure. Malformed input gets
 * 400, a broken access rule 403.
 */
#include "RequestRules.h"

#include <arpa/inet.h>

#include <cctype>
#include <sstream>

namespace serve {

namespace {

// %XX and '+' of a query or path; false on a malformed escape, a NUL or
// another control character (CR and LF among them), which no path or
// token of ours holds.
bool PercentDecode(const std::string& in, std::string& out, bool plusIsSpace) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '%') {
            // Both hex digits must be present: "%2" at the end of the text has i + 2 equal to its
            // size and is refused, while "%2F" becomes '/'.
            if (i + 2 >= in.size() || !std::isxdigit(static_cast<unsigned char>(in[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(in[i + 2])))
                return false;
            c = static_cast<char>(std::stoi(in.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            c = ' ';
        }
        // Tested after decoding, so %0A is refused just as a raw line feed is.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
        out += c;
    }
    return true;
}

bool IsAddressLiteral(const std::string& host) {
    std::string bare = host;
    unsigned char buffer[16];
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']')
        return inet_pton(AF_INET6, bare.substr(1, bare.size() - 2).c_str(), buffer) == 1;
    return inet_pton(AF_INET, bare.c_str(), buffer) == 1;
}

}  // namespace

Target ParseTarget(const std::string& target) {
    Target t;
    const size_t q = target.find('?');
    // The target is split at '?' before it is decoded, so a %3F stays part of the path. A '+' in
    // the path stays a plus; in the query it becomes a space.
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
        // A name given twice keeps its last value.
        t.query[name] = value;
    }
    return t;
}

bool SameSecret(const std::string& a, const std::string& b) {
    // An empty secret matches nothing, so an empty token admits no one.
    if (a.size() != b.size() || a.empty()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

bool RequestRules::NeedsToken(const std::string& path) { return path == "/ws" || path.rfind("/api/", 0) == 0; }

// Host must be localhost or an address literal with our port, so that a
// name rebound to 127.0.0.1 by another site is refused.
bool RequestRules::HostAllowed(const std::string& host) const {
    // The last colon separates the port, so "[::1]:8080" gives the name "[::1]". A Host without a
    // port is refused, even when ours is 80.
    const size_t colon = host.rfind(':');
    if (colon == std::string::npos || host.substr(colon + 1) != std::to_string(m_port)) return false;
    const std::string name = host.substr(0, colon);
    return name == "localhost" || IsAddressLiteral(name);
}

bool RequestRules::TokenGiven(const RequestFacts& request, const Target& target) const {
    const std::string bearer = "Bearer ";
    // A Bearer header decides alone: when its token is wrong, the query's token is not looked at.
    if (request.authorization.compare(0, bearer.size(), bearer) == 0)
        return SameSecret(request.authorization.substr(bearer.size()), m_token);
    auto it = target.query.find("token");
    return it != target.query.end() && SameSecret(it->second, m_token);
}

Refusal RequestRules::Check(const RequestFacts& request) const {
    if (request.hosts.size() != 1) return {400, "a request needs exactly one Host header"};
    const Target target = ParseTarget(request.target);
    if (!target.valid) return {400, "malformed request target"};
    if (!HostAllowed(request.hosts.front())) return {403, "Host header not allowed"};
    // A browser always sends Origin on a WebSocket; another site's page
    // sends its own.
    if (request.upgrade && !request.origin) return {403, "Origin not allowed"};
    if (request.origin && *request.origin != "http://" + request.hosts.front()) return {403, "Origin not allowed"};
    if (request.upgrade && target.path != "/ws") return {403, "no WebSocket at " + target.path};
    if ((request.upgrade || NeedsToken(target.path)) && !TokenGiven(request, target))
        return {403, "missing or wrong token"};
    return {};
}

}  // namespace serve
