// The page's static files: only from the page folder (no "..", no hidden
// names, no link leading out), each with a strong validator so that a
// browser that has it gets "304 Not Modified" instead of the file again,
// and compressed with gzip where the browser accepts it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace serve {

struct StaticAnswer {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;      // empty for a 304
    std::string etag;      // with its quotes; empty on an error
    std::string encoding;  // "gzip" or empty
};

class StaticFiles {
public:
    explicit StaticFiles(std::filesystem::path root) : m_root(std::move(root)) {}

    // The file at a decoded request path ("/" is the page), as the browser
    // asks for it: its Accept-Encoding and If-None-Match.
    StaticAnswer Get(const std::string& path, const std::string& acceptEncoding, const std::string& ifNoneMatch);

    // The files the page imports (the targets of index.html's import map)
    // that are missing from the folder; the page cannot start without them.
    std::vector<std::string> MissingModules() const;

private:
    struct Cached {
        std::filesystem::file_time_type mtime;
        uintmax_t size = 0;
        std::string body, gzip, etag;
    };
    std::filesystem::path m_root;
    std::mutex m_mutex;
    std::map<std::filesystem::path, Cached> m_cache;
};

// gzip of `data` at `level` (1 fast to 9 small); empty when zlib fails.
std::string Gzip(const std::string& data, int level);
// True when an Accept-Encoding header accepts gzip.
bool AcceptsGzip(const std::string& acceptEncoding);

}  // namespace serve
