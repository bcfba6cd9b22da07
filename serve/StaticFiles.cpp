/*
 * Answers requests for the page's files from an in-memory cache and holds the gzip code that
 * compresses them. A request path is checked, resolved to a real file below the root and looked up
 * in the cache; the file is read, tagged and compressed again only when its time or size differs
 * from the cached entry. The tags then decide between a 304 and a body, plain or gzipped. Large
 * data is deflated in pieces by parallel parts and joined in order. The import map check reads the
 * disk directly and leaves the cache and its mutex alone.
 */
#include "StaticFiles.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "PictureThreads.h"

namespace serve {

namespace fs = std::filesystem;

namespace {

std::string ContentType(const fs::path& file) {
    // The keys are compared exactly, dot and case included; an extension without an entry is sent
    // as plain bytes.
    static const std::map<std::string, std::string> types = {
        {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
        {".json", "application/json"}, {".png", "image/png"}, {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"}, {".map", "application/json"}};
    auto it = types.find(file.extension().string());
    return it == types.end() ? "application/octet-stream" : it->second;
}

// Pictures are compressed already.
bool WorthCompressing(const std::string& contentType) {
    return contentType.rfind("text/", 0) == 0 || contentType == "application/json" || contentType == "image/svg+xml";
}

bool ReadWholeFile(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    out = buffer.str();
    // Only the input's bad state counts. An empty file sets the fail bit of `buffer`, since
    // nothing was inserted, but still reads as a success with an empty body.
    return !in.bad();
}

// A strong validator from the content (FNV-1a, 64 bits) and its length.
std::string EntityTag(const std::string& body) {
    // The tag is the length and the hash, both in hex: an empty body gives "0-cbf29ce484222325",
    // the hash's start value. The quotes are part of the tag.
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : body) hash = (hash ^ c) * 1099511628211ull;
    char text[48];
    std::snprintf(text, sizeof text, "\"%zx-%016llx\"", body.size(), static_cast<unsigned long long>(hash));
    return text;
}

// True when If-None-Match lists `etag` (or is "*"); a weak form of ours
// matches too, as a GET compares weakly.
bool Matches(const std::string& ifNoneMatch, const std::string& etag) {
    // Splitting at commas is enough, because our tags hold only hex digits, dashes, "gz" and the
    // quotes.
    std::stringstream items(ifNoneMatch);
    std::string item;
    while (std::getline(items, item, ',')) {
        const size_t first = item.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        item = item.substr(first, item.find_last_not_of(' ') - first + 1);
        if (item.rfind("W/", 0) == 0) item = item.substr(2);
        if (item == "*" || item == etag) return true;
    }
    return false;
}

// Compares whole path elements, so /srv/page2/a.js is not inside /srv/page although the text
// begins alike. Both paths must be canonical already: links and ".." are not resolved here.
bool IsInside(const fs::path& root, const fs::path& path) {
    auto r = root.begin(), p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        if (r->empty()) continue;
        if (p == path.end() || *r != *p) return false;
    }
    return true;
}

StaticAnswer Plain(int status, const std::string& text) {
    StaticAnswer answer;
    answer.status = status;
    answer.body = text;
    return answer;
}

}  // namespace

namespace {

// A gzip stream of one piece of `data` at a time: the header, then each
// piece's raw deflate stream (the pieces before the last ending on a byte
// with a sync flush, so that they join into one stream; each primed with
// the 32 KiB before it, so that little is lost at the joins), then the CRC
// and the size. Large answers (the page's geometry) are compressed by the
// picture threads at once this way.
constexpr size_t kPieceBytes = size_t(1) << 20;
constexpr size_t kWindowBytes = size_t(1) << 15;

bool DeflatePiece(const std::string& data, size_t begin, size_t end, int level, std::string& out) {
    z_stream stream{};
    // Negative window bits give a raw stream without header or trailer, which the caller writes
    // once for all pieces.
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    const Bytef* bytes = reinterpret_cast<const Bytef*>(data.data());
    if (begin > 0) {
        // A piece that begins at 1310720 is primed from 1277952, 32768 bytes earlier. The
        // dictionary has to be set before the first deflate call.
        const size_t from = begin > kWindowBytes ? begin - kWindowBytes : 0;
        deflateSetDictionary(&stream, bytes + from, static_cast<uInt>(begin - from));
    }
    // A single deflate call must take the whole piece, so the buffer is sized for the worst case,
    // with some room over for the sync flush marker.
    out.resize(deflateBound(&stream, end - begin) + 16);
    stream.next_in = const_cast<Bytef*>(bytes + begin);
    stream.avail_in = static_cast<uInt>(end - begin);
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // Only the piece that reaches the end of the data may finish the stream; a decoder would stop
    // at an earlier finish and never see the pieces after it.
    const bool last = end == data.size();
    const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return last ? result == Z_STREAM_END : result == Z_OK && stream.avail_in == 0;
}

void AppendLittleEndian(std::string& out, uint32_t word) {
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<char>((word >> (8 * b)) & 0xFF));
}

}  // namespace

std::string Gzip(const std::string& data, int level) {
    // Data under 2 MiB, even empty data, is one piece; 2.5 MiB makes two, and 100 MiB is held to
    // 32 larger ones.
    const long long pieces = std::max<long long>(1, static_cast<long long>(data.size() / kPieceBytes));
    std::vector<std::string> deflated(static_cast<size_t>(std::min<long long>(pieces, 4 * 8)));
    std::vector<uLong> crcs(deflated.size());
    // One char for each piece, not vector<bool>, whose packed bits could not be written from
    // several threads at once.
    std::vector<char> ok(deflated.size(), 0);
    const int parts = static_cast<int>(deflated.size());
    ro3d::ForEachPart(parts, [&](int part, int count) {
        // The parts may be fewer than the pieces: each takes a run of them.
        long long first, last;
        ro3d::PartRange(parts, part, count, first, last);
        for (long long p = first; p < last; ++p) {
            long long begin, end;
            ro3d::PartRange(static_cast<long long>(data.size()), static_cast<int>(p), parts, begin, end);
            const Bytef* bytes = reinterpret_cast<const Bytef*>(data.data()) + begin;
            crcs[p] = crc32(0L, bytes, static_cast<uInt>(end - begin));
            ok[p] = DeflatePiece(data, static_cast<size_t>(begin), static_cast<size_t>(end), level, deflated[p]);
        }
    });
    // The header: deflate, no name, no time, an unknown system.
    std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    uLong crc = crc32(0L, Z_NULL, 0);
    for (int p = 0; p < parts; ++p) {
        // One failed piece spoils the whole stream, so the result is empty, which the caller can
        // tell from real output: that has at least the header.
        if (!ok[p]) return std::string();
        long long begin, end;
        ro3d::PartRange(static_cast<long long>(data.size()), p, parts, begin, end);
        // Joins the checksums without reading the data again; this needs the pieces in order and
        // the length of each one's uncompressed bytes.
        crc = crc32_combine(crc, crcs[p], static_cast<z_off_t>(end - begin));
        out += deflated[p];
    }
    AppendLittleEndian(out, static_cast<uint32_t>(crc));
    // The format stores the size modulo 2^32.
    AppendLittleEndian(out, static_cast<uint32_t>(data.size() & 0xFFFFFFFFu));
    return out;
}

bool AcceptsGzip(const std::string& acceptEncoding) {
    std::stringstream items(acceptEncoding);
    std::string item;
    while (std::getline(items, item, ',')) {
        // For "gzip;q=0.5" the coding is "gzip", and the weight is looked up below in the whole
        // item. An item of blanks only becomes empty and is passed over.
        std::string coding = item.substr(0, item.find(';'));
        coding.erase(0, coding.find_first_not_of(' '));
        coding.erase(coding.find_last_not_of(' ') + 1);
        if (coding != "gzip" && coding != "*") continue;
        // "gzip;q=0" refuses it.
        const size_t q = item.find("q=");
        if (q != std::string::npos && std::strtod(item.c_str() + q + 2, nullptr) <= 0) continue;
        return true;
    }
    return false;
}

StaticAnswer StaticFiles::Get(const std::string& path, const std::string& acceptEncoding,
                              const std::string& ifNoneMatch) {
    std::string relative = path == "/" ? "/index.html" : path;
    if (relative.empty() || relative[0] != '/' || relative.find('\\') != std::string::npos)
        return Plain(400, "bad path");
    relative = relative.substr(1);
    std::stringstream parts(relative);
    std::string part;
    // The leading dot covers "..", "." and hidden names alike, before the disk is touched.
    while (std::getline(parts, part, '/'))
        if (part.empty() || part[0] == '.') return Plain(403, "path not allowed");
    std::error_code ec;
    const fs::path root = fs::canonical(m_root, ec);
    if (ec) return Plain(500, "the page folder is missing");
    // Resolves links, so that the check below sees where the file really lies; it fails when the
    // file does not exist.
    const fs::path file = fs::canonical(root / relative, ec);
    if (ec) return Plain(404, "not found");
    if (!IsInside(root, file) || !fs::is_regular_file(file, ec)) return Plain(403, "path not allowed");
    // Time and size are taken before the content is read. If the file changes in between, the
    // entry keeps the old values and the next request reads it again.
    const auto mtime = fs::last_write_time(file, ec);
    const uintmax_t size = fs::file_size(file, ec);
    if (ec) return Plain(404, "not found");

    StaticAnswer answer;
    answer.contentType = ContentType(file);
    // Held through reading, compressing and copying the body out, as `cached` refers into the map;
    // other requests wait meanwhile.
    std::lock_guard<std::mutex> lock(m_mutex);
    Cached& cached = m_cache[file];
    // A new entry has an empty tag, which a filled one never has.
    if (cached.etag.empty() || cached.mtime != mtime || cached.size != size) {
        Cached fresh;
        if (!ReadWholeFile(file, fresh.body)) {
            m_cache.erase(file);
            return Plain(404, "not found");
        }
        fresh.mtime = mtime;
        fresh.size = size;
        fresh.etag = EntityTag(fresh.body);
        if (WorthCompressing(answer.contentType)) {
            // The slowest level is paid once for each version of a file, not for each request.
            fresh.gzip = Gzip(fresh.body, 9);
            // An empty gzip means "send it plain", whether compression failed or gained nothing.
            if (fresh.gzip.size() >= fresh.body.size()) fresh.gzip.clear();
        }
        cached = std::move(fresh);
    }
    const bool gzip = !cached.gzip.empty() && AcceptsGzip(acceptEncoding);
    // Each encoding is a representation of its own, with its own tag.
    const std::string gzipTag = cached.etag.substr(0, cached.etag.size() - 1) + "-gz\"";
    // A plain tag "5-ab" becomes "5-ab-gz" inside the same quotes.
    answer.etag = gzip ? gzipTag : cached.etag;
    if (gzip) answer.encoding = "gzip";
    // Either tag proves that the browser holds this content, whichever encoding this request would
    // get.
    if (Matches(ifNoneMatch, cached.etag) || Matches(ifNoneMatch, gzipTag)) {
        answer.status = 304;
        return answer;
    }
    answer.body = gzip ? cached.gzip : cached.body;
    return answer;
}

std::vector<std::string> StaticFiles::MissingModules() const {
    std::vector<std::string> missing;
    std::string page;
    const fs::path index = m_root / "index.html";
    // Without a readable index.html there is no map to check, so the page itself is reported
    // missing.
    if (!ReadWholeFile(index, page)) return {index.string()};
    const std::string open = "<script type=\"importmap\">";
    const size_t start = page.find(open);
    // The opening tag must be spelled exactly as above; otherwise the page counts as having no map
    // and nothing is reported.
    if (start == std::string::npos) return missing;
    const size_t end = page.find("</script>", start);
    if (end == std::string::npos) return missing;
    const nlohmann::json map =
        nlohmann::json::parse(page.substr(start + open.size(), end - start - open.size()), nullptr, false);
    // Parsing does not throw here: bad JSON yields a discarded value, which is not an object.
    if (!map.is_object() || !map.contains("imports") || !map["imports"].is_object()) return missing;
    for (const auto& [name, target] : map["imports"].items()) {
        if (!target.is_string()) continue;
        std::string file = target.get<std::string>();
        // With its leading slash the target would be an absolute path and replace m_root when
        // joined to it.
        if (file.rfind("/", 0) == 0) file = file.substr(1);
        std::error_code ec;
        if (!fs::is_regular_file(m_root / file, ec)) missing.push_back((m_root / file).string());
    }
    return missing;
}

}  // namespace serve
