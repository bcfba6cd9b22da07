// The rules of every request: one Host, ours; an Origin, when sent, ours; the
// token on the data requests and the WebSocket, never needed for the page's
// own files.
#include <gtest/gtest.h>

#include "serve.h"

namespace {

// The wrong token in the table below, "0123", is a prefix of this one, so a comparison that
// stopped at the shorter length would show up as a failed case.
const std::string kToken = "0123456789abcdef0123456789abcdef";

// The default Host carries port 8080, the port the rules are built with, so a case that names no
// hosts passes the Host rule. Authorization, origin and upgrade keep their defaults, which the
// cases count on as "not sent".
serve::RequestFacts Request(std::string target, std::vector<std::string> hosts = {"127.0.0.1:8080"}) {
    serve::RequestFacts facts;
    facts.target = std::move(target);
    facts.hosts = std::move(hosts);
    return facts;
}

TEST(RequestRules, HostOriginAndTokenDecideEveryRequest) {
    const serve::RequestRules rules(kToken, 8080);
    const std::string bearer = "Bearer " + kToken;
    auto withAuth = [](serve::RequestFacts f, std::string a) { f.authorization = std::move(a); return f; };
    auto withOrigin = [](serve::RequestFacts f, std::string o) { f.origin = std::move(o); return f; };
    auto upgrade = [](serve::RequestFacts f) { f.upgrade = true; f.origin = "http://" + f.hosts.front(); return f; };
    // Status 0 with an empty text means the request may go on. "A WebSocket elsewhere" carries the
    // right token, so its 403 can only come from the path.
    const struct {
        const char* what;
        serve::RequestFacts request;
        int status;
        const char* text;
    } cases[] = {
        {"the page needs no token", Request("/"), 0, ""},
        {"nor its scripts", Request("/app/main.js?token=wrong"), 0, ""},
        {"data without token", Request("/api/log"), 403, "missing or wrong token"},
        {"data with a wrong token", Request("/api/log?token=0123"), 403, "missing or wrong token"},
        {"data with the token in the query", Request("/api/log?token=" + kToken), 0, ""},
        {"data with the token as bearer", withAuth(Request("/api/log"), bearer), 0, ""},
        {"a wrong bearer beats a right query", withAuth(Request("/api/log?token=" + kToken), "Bearer x"), 403,
         "missing or wrong token"},
        {"another scheme", withAuth(Request("/api/log"), "Basic " + kToken), 403, "missing or wrong token"},
        {"no Host", Request("/", {}), 400, "a request needs exactly one Host header"},
        {"two Hosts", Request("/", {"127.0.0.1:8080", "127.0.0.1:8080"}), 400, "a request needs exactly one Host header"},
        {"a rebound name", Request("/", {"evil.example:8080"}), 403, "Host header not allowed"},
        {"another port", Request("/", {"127.0.0.1:1"}), 403, "Host header not allowed"},
        {"no port", Request("/", {"127.0.0.1"}), 403, "Host header not allowed"},
        {"localhost", Request("/", {"localhost:8080"}), 0, ""},
        {"an IPv6 literal", Request("/", {"[::1]:8080"}), 0, ""},
        {"a foreign origin", withOrigin(Request("/"), "http://evil.example"), 403, "Origin not allowed"},
        {"our origin", withOrigin(Request("/"), "http://127.0.0.1:8080"), 0, ""},
        {"CR LF in the path", Request("/%0d%0aSet-Cookie:%20x=1"), 400, "malformed request target"},
        {"a NUL", Request("/%00"), 400, "malformed request target"},
        {"a cut escape", Request("/%4"), 400, "malformed request target"},
        {"a control character in the query", Request("/?a=%07"), 400, "malformed request target"},
        {"the WebSocket with its token", upgrade(Request("/ws?token=" + kToken)), 0, ""},
        {"the WebSocket without", upgrade(Request("/ws")), 403, "missing or wrong token"},
        {"a WebSocket elsewhere", upgrade(Request("/api/log?token=" + kToken)), 403, "no WebSocket at /api/log"},
        {"a WebSocket without Origin", [&] { auto f = upgrade(Request("/ws?token=" + kToken)); f.origin.reset(); return f; }(),
         403, "Origin not allowed"},
    };
    for (const auto& c : cases) {
        const serve::Refusal refusal = rules.Check(c.request);
        EXPECT_EQ(refusal.status, c.status) << c.what;
        // Several rules refuse with the same 403; the text shows which of them decided.
        EXPECT_EQ(refusal.text, c.text) << c.what;
    }
}

TEST(RequestRules, TargetsAreDecodedOnce) {
    // The query is split before it is decoded: "%26" becomes "&" inside the value of y and does
    // not start another pair.
    const serve::Target t = serve::ParseTarget("/a%20b/c?x=1+2&y=%26&flag");
    EXPECT_TRUE(t.valid);
    EXPECT_EQ(t.path, "/a b/c");
    EXPECT_EQ(t.query.at("x"), "1 2");
    EXPECT_EQ(t.query.at("y"), "&");
    // A name without "=" is kept with an empty value; at() would throw if it were dropped.
    EXPECT_EQ(t.query.at("flag"), "");
    // A plus sign stands for a blank in the query only; in a path it is an ordinary character.
    EXPECT_EQ(serve::ParseTarget("/a+b").path, "/a+b");
}

}  // namespace
