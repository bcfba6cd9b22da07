#include "XmlLogFile.h"

#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include "Loger.h"

namespace {

long g_killAfterBytes = -1;

const char* Chars(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

// Reads the file through its descriptor, from the start up to `limit` (all
// of it when negative), followed by `suffix`.
struct Input {
    explicit Input(int file) : fd(file) {}
    int fd;
    off_t offset = 0;
    off_t limit = -1;
    std::string suffix;
    size_t suffixAt = 0;
    int error = 0;
};

int ReadInput(void* context, char* buffer, int length) {
    Input* in = static_cast<Input*>(context);
    if (in->limit < 0 || in->offset < in->limit) {
        size_t want = static_cast<size_t>(length);
        if (in->limit >= 0) want = std::min(want, static_cast<size_t>(in->limit - in->offset));
        ssize_t n;
        do {
            n = ::pread(in->fd, buffer, want, in->offset);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            in->error = errno;
            return -1;
        }
        if (n > 0) {
            in->offset += n;
            return static_cast<int>(n);
        }
        in->limit = in->offset;
    }
    const size_t n = std::min(static_cast<size_t>(length), in->suffix.size() - in->suffixAt);
    std::memcpy(buffer, in->suffix.data() + in->suffixAt, n);
    in->suffixAt += n;
    return static_cast<int>(n);
}

int CloseInput(void*) { return 0; }

// The first error the parser reports, with its line.
void KeepFirstError(void* context, xmlErrorPtr error) {
    std::string* text = static_cast<std::string*>(context);
    if (!text->empty() || !error) return;
    std::string message = error->message ? error->message : "not well-formed";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    *text = "line " + std::to_string(error->line) + ": " + message;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The encoding a file's declaration names, from its first bytes ("" when it
// has none, or starts with a byte-order mark or in a form this scan does not
// read).
std::string DeclaredEncoding(int fd) {
    char head[512];
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    if (n <= 0) return std::string();
    const std::string text(head, static_cast<size_t>(n));
    if (text.compare(0, 5, "<?xml") != 0 || text.size() < 6 || !IsSpace(text[5])) return std::string();
    const size_t end = text.find("?>");
    size_t at = text.find("encoding", 6);
    if (end == std::string::npos || at == std::string::npos || at > end) return std::string();
    at += 8;
    while (at < end && IsSpace(text[at])) ++at;
    if (at >= end || text[at] != '=') return std::string();
    ++at;
    while (at < end && IsSpace(text[at])) ++at;
    if (at >= end || (text[at] != '"' && text[at] != '\'')) return std::string();
    const size_t close = text.find(text[at], at + 1);
    if (close == std::string::npos || close > end) return std::string();
    return text.substr(at + 1, close - at - 1);
}

// The input of a file in GB2312 handed to the parser as UTF-8. The parser's
// own decoding takes every character through the C library's converter, most
// of a playback's reading; a log is mostly ASCII, which is the same bytes in
// both, so only the runs of other bytes (whole characters of two bytes, each
// of them past ASCII) go through the converter. A byte that is no character
// stops the reading, with its place.
class Gb2312Input {
public:
    explicit Gb2312Input(Input& raw) : m_raw(raw), m_toUtf8(iconv_open("UTF-8", "GB2312")) {}
    ~Gb2312Input() {
        if (Usable()) iconv_close(m_toUtf8);
    }
    Gb2312Input(const Gb2312Input&) = delete;
    Gb2312Input& operator=(const Gb2312Input&) = delete;

    bool Usable() const { return m_toUtf8 != reinterpret_cast<iconv_t>(-1); }
    // The offset in the file of the first byte that is no character, -1
    // when there was none.
    std::int64_t BadByteAt() const { return m_badAt; }
    std::string BadBytes() const { return m_badBytes; }

    static int Read(void* context, char* buffer, int length) {
        return static_cast<Gb2312Input*>(context)->Fill(buffer, static_cast<size_t>(length));
    }

private:
    static constexpr size_t kChunk = 1 << 16;

    // More bytes of the file behind those not yet handed over; false at its end.
    bool More() {
        m_bytes.erase(0, m_at);
        m_consumed += static_cast<std::int64_t>(m_at);
        m_at = 0;
        const size_t had = m_bytes.size();
        m_bytes.resize(had + kChunk);
        const int n = ReadInput(&m_raw, &m_bytes[had], static_cast<int>(kChunk));
        m_bytes.resize(had + static_cast<size_t>(std::max(n, 0)));
        if (n < 0) m_failed = true;
        return n > 0;
    }

    int Fail(size_t at) {
        m_badAt = m_consumed + static_cast<std::int64_t>(at);
        char hex[8];
        for (size_t i = at; i < std::min(m_bytes.size(), at + 2); ++i) {
            std::snprintf(hex, sizeof hex, "%s0x%02X", i == at ? "" : " ", static_cast<unsigned char>(m_bytes[i]));
            m_badBytes += hex;
        }
        m_failed = true;
        return -1;
    }

    int Fill(char* out, size_t room) {
        if (m_failed) return -1;
        size_t written = 0;
        while (written < room) {
            if (m_at == m_bytes.size() && (m_ended || !More())) {
                m_ended = true;
                break;
            }
            // ASCII as it is.
            size_t end = m_at;
            const size_t most = std::min(m_bytes.size(), m_at + (room - written));
            // Eight bytes at a time while none of them is past ASCII.
            for (std::uint64_t word; end + 8 <= most; end += 8) {
                std::memcpy(&word, m_bytes.data() + end, 8);
                if (word & 0x8080808080808080ull) break;
            }
            while (end < most && static_cast<unsigned char>(m_bytes[end]) < 0x80) ++end;
            std::memcpy(out + written, m_bytes.data() + m_at, end - m_at);
            written += end - m_at;
            m_at = end;
            if (written == room || m_at == m_bytes.size()) continue;
            if (static_cast<unsigned char>(m_bytes[m_at]) < 0x80) continue;
            // A run of other bytes: the next chunk may hold its end, so a run
            // that reaches the end of what was read is read on first, unless
            // it is a chunk long (then its whole characters go now, so that
            // what is held stays within a chunk or two).
            size_t runEnd = m_at;
            while (runEnd < m_bytes.size() && static_cast<unsigned char>(m_bytes[runEnd]) >= 0x80) ++runEnd;
            const bool runCut = runEnd == m_bytes.size() && !m_ended;
            if (runCut && runEnd - m_at < kChunk) {
                if (written > 0) break;
                if (!More()) m_ended = true;
                if (m_failed) return -1;
                continue;
            }
            char* in = &m_bytes[m_at];
            size_t inLeft = runEnd - m_at;
            char* to = out + written;
            size_t toLeft = room - written;
            iconv(m_toUtf8, nullptr, nullptr, nullptr, nullptr);
            const size_t done = iconv(m_toUtf8, &in, &inLeft, &to, &toLeft);
            const int reason = errno;
            written = static_cast<size_t>(to - out);
            m_at = static_cast<size_t>(in - m_bytes.data());
            if (done != static_cast<size_t>(-1)) continue;
            if (reason == E2BIG && written > 0) break;  // the rest in the next call
            if (reason == EINVAL && runCut) continue;   // a character cut by the chunk's end: read on
            return Fail(m_at);
        }
        if (written == 0 && m_failed) return -1;
        return static_cast<int>(written);
    }

    Input& m_raw;
    iconv_t m_toUtf8;
    std::string m_bytes;  // read, from m_at on not yet handed over
    size_t m_at = 0;
    std::int64_t m_consumed = 0;  // file offset of m_bytes[0]
    bool m_ended = false, m_failed = false;
    std::int64_t m_badAt = -1;
    std::string m_badBytes;
};

// The line that the byte at `offset` of the file stands on.
long LineAt(int fd, std::int64_t offset) {
    long line = 1;
    char buffer[1 << 16];
    for (std::int64_t at = 0; at < offset;) {
        const ssize_t n = ::pread(fd, buffer, static_cast<size_t>(std::min<std::int64_t>(offset - at, sizeof buffer)),
                                  static_cast<off_t>(at));
        if (n <= 0) break;
        line += static_cast<long>(std::count(buffer, buffer + n, '\n'));
        at += n;
    }
    return line;
}

bool IsAsciiText(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Encodings whose bytes for "<", ">" and ASCII names are those of ASCII and
// that carry no state: text for them can be written into the file as it is.
bool IsSimpleEncoding(const std::string& encoding) {
    if (encoding.empty()) return true;
    static const char* const names[] = {"UTF-8",  "UTF8",   "GB2312",   "GBK",        "GB18030",
                                        "CP936",  "EUC-CN", "US-ASCII", "ASCII",      "ISO-8859-1",
                                        "LATIN1", "ISO-LATIN-1"};
    for (const char* name : names)
        if (strcasecmp(encoding.c_str(), name) == 0) return true;
    return false;
}

bool IsUtf8Encoding(const std::string& encoding) {
    return strcasecmp(encoding.c_str(), "UTF-8") == 0 || strcasecmp(encoding.c_str(), "UTF8") == 0;
}

// The offset of the first byte from i on that is not white space, a comment
// or a processing instruction; npos when one of those is left open.
size_t SkipMisc(const std::string& s, size_t i) {
    while (i < s.size()) {
        if (IsSpace(s[i])) {
            ++i;
        } else if (s.compare(i, 4, "<!--") == 0) {
            const size_t end = s.find("-->", i + 4);
            if (end == std::string::npos) return std::string::npos;
            i = end + 3;
        } else if (s.compare(i, 2, "<?") == 0) {
            const size_t end = s.find("?>", i + 2);
            if (end == std::string::npos) return std::string::npos;
            i = end + 2;
        } else {
            break;
        }
    }
    return i;
}

// Only comments, processing instructions and white space.
bool IsMisc(const std::string& s, size_t i) { return SkipMisc(s, i) == s.size(); }

// The byte scan of a file torn by a killed append: the offset just after the
// last element that closed at depth 1 (or after the root's start tag when
// none did), -1 when the root closed (the file is not torn but broken) or
// the scan meets something it does not know. Works for the simple encodings,
// whose multi-byte characters use no ASCII bytes.
std::int64_t LastCompleteChild(int fd, std::int64_t size, std::string& root, int* records = nullptr) {
    int whole = 0;
    // Read straight into the one string scanned: the file is held once.
    std::string s(static_cast<size_t>(size), '\0');
    if (size > 0 && !xmldom::PReadAll(fd, &s[0], s.size(), 0)) return -1;
    int depth = 0;
    bool rootSeen = false;
    std::int64_t last = -1;
    size_t i = 0;
    auto skipPast = [&](const char* end) {
        const size_t at = s.find(end, i);
        if (at == std::string::npos) return false;
        i = at + std::strlen(end);
        return true;
    };
    while (i < s.size()) {
        if (s[i] != '<') {
            ++i;
            continue;
        }
        if (s.compare(i, 4, "<!--") == 0) {
            if (!skipPast("-->")) break;
        } else if (s.compare(i, 9, "<![CDATA[") == 0) {
            if (!skipPast("]]>")) break;
        } else if (s.compare(i, 2, "<?") == 0) {
            if (!skipPast("?>")) break;
        } else if (s.compare(i, 2, "<!") == 0) {
            if (rootSeen) return -1;
            // A document type declaration, with its internal subset.
            int brackets = 0;
            char quote = 0;
            size_t k = i + 2;
            for (; k < s.size(); ++k) {
                const char c = s[k];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '[') {
                    ++brackets;
                } else if (c == ']') {
                    --brackets;
                } else if (c == '>' && brackets == 0) {
                    break;
                }
            }
            if (k >= s.size()) break;
            i = k + 1;
        } else {
            // A start, end or empty-element tag; attribute values may hold ">".
            const bool end = i + 1 < s.size() && s[i + 1] == '/';
            char quote = 0;
            size_t k = i + 1;
            for (; k < s.size(); ++k) {
                const char c = s[k];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (k >= s.size()) break;
            const bool empty = !end && s[k - 1] == '/';
            const size_t tagStart = i;
            i = k + 1;
            // A record is a complete "Command" child of the root.
            auto isRecord = [&] {
                const size_t at = tagStart + (end ? 2 : 1);
                return s.compare(at, 7, "Command") == 0 && at + 7 < s.size() && s[at + 7] != '\0' &&
                       std::strchr(" \t\r\n/>", s[at + 7]) != nullptr;
            };
            if (end) {
                if (--depth < 0) return -1;
                if (depth == 0) return -1;  // the root closed
                if (depth == 1) {
                    last = static_cast<std::int64_t>(i);
                    if (isRecord()) ++whole;
                }
            } else if (empty) {
                if (depth == 0) return -1;
                if (depth == 1) {
                    last = static_cast<std::int64_t>(i);
                    if (isRecord()) ++whole;
                }
            } else {
                if (depth == 0) {
                    if (rootSeen) return -1;
                    rootSeen = true;
                    last = static_cast<std::int64_t>(i);
                    const size_t nameEnd = s.find_first_of(" \t\r\n/>", tagStart + 1);
                    root = s.substr(tagStart + 1, nameEnd - tagStart - 1);
                }
                ++depth;
            }
        }
    }
    if (records) *records = whole;
    return rootSeen && depth >= 1 ? last : -1;
}

// Records read by SAX, without building any tree: the events of every
// element on the item path, of its records and of their fields. The same
// records as the streaming reader's expansion of each field: a field is a
// child element of a record whose only content is text (entity references,
// CDATA sections, comments, processing instructions or elements in it make
// it no field).
struct SaxRecords {
    // Null when the parse only checks the file (and learns its root).
    const std::vector<std::string>* names = nullptr;
    int last = 0;
    const FieldTextCallback* each = nullptr;
    xmlParserCtxtPtr context = nullptr;

    bool rootSeen = false;
    std::string root;  // the root's local name
    bool rootPlain = false;

    int depth = 0;      // elements open
    int skipping = -1;  // the depth whose subtree is not looked at, or -1
    bool inRecord = false;
    long line = 0;
    // The record's fields; the strings are kept from record to record.
    std::vector<CFieldText> fields;
    size_t count = 0;
    bool inField = false, fieldValid = false, fieldHasText = false;

    bool stopped = false;   // `each` asked to stop
    bool doctype = false;   // refused: no entity is declared, so none expands
    std::string error;      // the first error, with its line
    std::string encoding;   // as declared, empty when none

    void Stop() {
        stopped = true;
        xmlStopParser(context);
    }
    // Content that makes the open field no field.
    void Spoil() {
        if (inRecord && inField && skipping < 0) fieldValid = false;
    }
    CFieldText& Field() { return fields[count]; }
};

void SaxStart(void* data, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri, int, const xmlChar**,
              int, int, const xmlChar**) {
    SaxRecords& s = *static_cast<SaxRecords*>(data);
    const int d = s.depth++;
    if (!s.rootSeen) {
        s.rootSeen = true;
        s.root = Chars(localname);
        s.rootPlain = uri == nullptr && prefix == nullptr;
    }
    if (!s.names) return;
    if (s.skipping >= 0) return;
    if (s.inRecord) {
        if (d == s.last + 1) {
            s.inField = true;
            s.fieldValid = true;
            s.fieldHasText = false;
            if (s.count == s.fields.size()) s.fields.emplace_back();
            CFieldText& field = s.Field();
            field.text.clear();
            if (prefix) {
                field.name.assign(Chars(prefix));
                field.name += ':';
                field.name += Chars(localname);
            } else {
                field.name.assign(Chars(localname));
            }
        } else {
            s.fieldValid = false;  // an element inside a field
            s.skipping = d;
        }
        return;
    }
    if (uri != nullptr || (*s.names)[static_cast<size_t>(d)] != Chars(localname)) {
        s.skipping = d;  // nothing on the path below it
        return;
    }
    if (d < s.last) return;
    s.inRecord = true;
    s.count = 0;
    s.line = xmlSAX2GetLineNumber(s.context);
}

void SaxEnd(void* data, const xmlChar*, const xmlChar*, const xmlChar*) {
    SaxRecords& s = *static_cast<SaxRecords*>(data);
    const int d = --s.depth;
    if (!s.names) return;
    if (s.skipping >= 0) {
        if (d == s.skipping) s.skipping = -1;
        return;
    }
    if (!s.inRecord) return;
    if (d == s.last + 1) {
        if (s.fieldValid && s.fieldHasText) ++s.count;
        s.inField = false;
    } else if (d == s.last) {
        s.inRecord = false;
        if (!(*s.each)(s.fields.data(), s.count, s.line)) s.Stop();
    }
}

void SaxText(void* data, const xmlChar* text, int length) {
    SaxRecords& s = *static_cast<SaxRecords*>(data);
    if (!s.inRecord || !s.inField || s.skipping >= 0) return;
    s.Field().text.append(Chars(text), static_cast<size_t>(length));
    s.fieldHasText = true;
}

void SaxCData(void* data, const xmlChar*, int) { static_cast<SaxRecords*>(data)->Spoil(); }
void SaxComment(void* data, const xmlChar*) { static_cast<SaxRecords*>(data)->Spoil(); }
void SaxInstruction(void* data, const xmlChar*, const xmlChar*) { static_cast<SaxRecords*>(data)->Spoil(); }
void SaxReference(void* data, const xmlChar*) { static_cast<SaxRecords*>(data)->Spoil(); }

// Command logs never need a document type declaration; one may declare
// entities that expand without bound (also in attribute values, which the
// parser expands whatever its options say). The parser reports the
// declaration before it reads the internal subset, and stops there, so that
// no entity is ever declared; the
// five predefined entities and character references still work, and any
// other reference is undeclared, which the parser refuses.
void SaxDoctype(void* data, const xmlChar*, const xmlChar*, const xmlChar*) {
    SaxRecords& s = *static_cast<SaxRecords*>(data);
    if (s.doctype) return;
    s.doctype = true;
    s.error = "line " + std::to_string(xmlSAX2GetLineNumber(s.context)) +
              ": a document type declaration is not allowed in a command log";
    xmlStopParser(s.context);
}

// The parse ends at the first fatal error: only that one is reported, and
// the parser would otherwise read on with its events off, declaring the
// entities of a document type declaration after it into a document of its
// own that it never frees.
void SaxError(void* data, xmlErrorPtr error) {
    SaxRecords& s = *static_cast<SaxRecords*>(data);
    if (s.stopped || s.doctype) return;
    KeepFirstError(&s.error, error);
    if (error && error->level == XML_ERR_FATAL) xmlStopParser(s.context);
}

// Reads `input` by SAX, handing over the records when `s.names` is set;
// false with the reason in `error` when it does not parse or has a document
// type declaration. Nothing but the current record's texts is kept, so the
// memory does not grow with the file.
bool ReadBySax(Input& input, SaxRecords& s, std::string& error) {
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = SaxStart;
    handler.endElementNs = SaxEnd;
    handler.characters = SaxText;
    handler.ignorableWhitespace = SaxText;
    handler.cdataBlock = SaxCData;
    handler.comment = SaxComment;
    handler.processingInstruction = SaxInstruction;
    handler.reference = SaxReference;
    handler.internalSubset = SaxDoctype;
    handler.externalSubset = SaxDoctype;
    handler.serror = SaxError;
    // A file in GB2312 is handed over decoded (the parser then leaves the
    // declaration's encoding alone); any other as it is.
    const std::string declared = DeclaredEncoding(input.fd);
    std::unique_ptr<Gb2312Input> decoded;
    if (strcasecmp(declared.c_str(), "GB2312") == 0 || strcasecmp(declared.c_str(), "EUC-CN") == 0) {
        decoded.reset(new Gb2312Input(input));
        if (!decoded->Usable()) decoded.reset();
    }
    xmlParserCtxtPtr context =
        decoded ? xmlCreateIOParserCtxt(&handler, &s, Gb2312Input::Read, CloseInput, decoded.get(),
                                        XML_CHAR_ENCODING_UTF8)
                : xmlCreateIOParserCtxt(&handler, &s, ReadInput, CloseInput, &input, XML_CHAR_ENCODING_NONE);
    if (!context) {
        error = "out of memory";
        return false;
    }
    xmlCtxtUseOptions(context, xmldom::ParseOptions() | (decoded ? XML_PARSE_IGNORE_ENC : 0));
    context->loadsubset = 0;
    context->replaceEntities = 0;
    s.context = context;
    xmlParseDocument(context);
    const bool wellFormed = context->wellFormed != 0;
    if (decoded)
        s.encoding = declared;
    else if (context->encoding)
        s.encoding = Chars(context->encoding);
    else if (context->input && context->input->encoding)
        s.encoding = Chars(context->input->encoding);
    xmlFreeParserCtxt(context);
    if (s.stopped) return true;
    if (decoded && decoded->BadByteAt() >= 0) {
        error = "line " + std::to_string(LineAt(input.fd, decoded->BadByteAt())) + ": the bytes " +
                decoded->BadBytes() + " are not " + declared + " text";
        return false;
    }
    if (s.doctype) {
        error = s.error;
        return false;
    }
    if (!wellFormed || input.error || !s.rootSeen) {
        error = input.error ? xmldom::Reason(input.error) : (s.error.empty() ? "not well-formed" : s.error);
        return false;
    }
    return true;
}

struct ParseResult {
    bool ok = false;
    std::string error;
    std::string root;
    bool rootPlain = false;
    std::string encoding;
};

ParseResult ParseWhole(Input& input) {
    ParseResult result;
    SaxRecords check;
    if (!ReadBySax(input, check, result.error)) return result;
    result.root = check.root;
    result.rootPlain = check.rootPlain;
    result.encoding = check.encoding;
    result.ok = true;
    return result;
}

// The process holding a lock on the file, from the kernel's lock table; 0
// when it cannot be told.
long LockHolder(const struct stat& st) {
    std::ifstream locks("/proc/locks");
    char id[64];
    std::snprintf(id, sizeof id, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::string line;
    while (std::getline(locks, line)) {
        if (line.find(std::string(" ") + id + " ") == std::string::npos) continue;
        // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10952849 0 EOF"
        char kind[16], mode[16], access[16];
        long pid = 0;
        if (std::sscanf(line.c_str(), "%*[^:]: %15s %15s %15s %ld", kind, mode, access, &pid) == 4 &&
            pid != ::getpid())
            return pid;
    }
    return 0;
}

std::string ProcessName(long pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

CString Warn(const CString& text) {
    if (AUptr<CLoger> loger = AfxGetLoger()) loger->Message(text, CLoger::Warning);
    return text;
}

}  // namespace

namespace {

// Changes to the links and permissions of the logs this process writes, told
// by the kernel as they happen (inotify: attributes, removal, renaming), so
// that an append whose file had none of them needs no stat: a file unlinked,
// replaced, renamed or given other permissions has an event waiting before
// its next append. One instance for the process (a user has few of them),
// one watch per log; not used in a child after fork (it would share the
// parent's queue), nor where the kernel gives none: every append stats then.
class LogWatch {
public:
    static LogWatch& Get() {
        static LogWatch* const watch = new LogWatch;  // never destroyed: used to the exit
        return *watch;
    }
    // A watch of the open file, -1 when there is none. The kernel keeps one
    // watch per file: objects on the same file share it.
    int Watch(int fd) {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_fd < 0 || !m_usable) return -1;
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        const int wd = inotify_add_watch(m_fd, path.c_str(), IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF);
        if (wd >= 0) ++m_users[wd];
        return wd;
    }
    void Unwatch(int wd) {
        std::lock_guard<std::mutex> guard(m_lock);
        auto user = m_users.find(wd);
        if (user == m_users.end() || --user->second > 0) return;
        m_users.erase(user);
        if (inotify_rm_watch(m_fd, wd) == 0) m_removed.insert(wd);
        m_events.erase(wd);
    }
    // What has been told of the file of watch `wd` so far: the number of its
    // events, with the queue's overflows (after which any watch may have
    // lost one). Changes when anything happened; kCannotTell when the watch
    // cannot tell (no queue, a child after fork, a watch the kernel ended).
    static constexpr std::uint64_t kCannotTell = ~std::uint64_t(0);
    std::uint64_t Told(int wd) {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_fd < 0 || !m_usable || !Drain() || m_dead.count(wd)) return kCannotTell;
        auto events = m_events.find(wd);
        return (events == m_events.end() ? 0 : events->second) + (m_overflows << 32);
    }

private:
    LogWatch() : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        pthread_atfork(nullptr, nullptr, [] { Get().m_usable = false; });
    }
    bool Drain() {
        int pending = 0;
        if (::ioctl(m_fd, FIONREAD, &pending) != 0) return false;
        while (pending > 0) {
            alignas(inotify_event) char events[4096];
            const ssize_t n = ::read(m_fd, events, sizeof events);
            if (n <= 0) return false;
            for (ssize_t at = 0; at < n;) {
                const inotify_event* event = reinterpret_cast<const inotify_event*>(events + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW) ++m_overflows;
                // A watch that ends without being taken off (its file system
                // went) tells nothing more.
                if (event->mask & IN_IGNORED) {
                    if (m_removed.erase(event->wd) == 0) m_dead.insert(event->wd);
                    continue;
                }
                ++m_events[event->wd];
            }
            if (::ioctl(m_fd, FIONREAD, &pending) != 0) return false;
        }
        return true;
    }

    std::mutex m_lock;
    int m_fd;
    bool m_usable = true;
    std::uint64_t m_overflows = 0;
    std::map<int, int> m_users;             // objects on each watch
    std::map<int, std::uint64_t> m_events;  // events of each watch so far
    std::set<int> m_removed;                // taken off, their last event still to come
    std::set<int> m_dead;                   // ended by the kernel
};

}  // namespace

// ---------------------------------------------------------------------------

void CXMLLogFile::KillDuringNextWriteForTesting(long bytes) { g_killAfterBytes = bytes; }

namespace {

// The log files this process has open, by file identity: every adapter of
// one file shares its state, so they never write over each other and a file
// opened again is not read again.
std::map<std::pair<dev_t, ino_t>, std::weak_ptr<CXMLLogFile>>& OpenFiles() {
    static std::map<std::pair<dev_t, ino_t>, std::weak_ptr<CXMLLogFile>> files;
    return files;
}

}  // namespace

std::shared_ptr<CXMLLogFile> CXMLLogFile::Open(const CString& file, CString& error, bool checkWhole,
                                               Access access, int lockedFd) {
    const bool writer = access == Access::Write;
    struct stat named;
    if (lockedFd < 0 && ::stat(file.GetString(), &named) == 0) {
        auto found = OpenFiles().find({named.st_dev, named.st_ino});
        if (found != OpenFiles().end())
            if (std::shared_ptr<CXMLLogFile> open = found->second.lock()) {
                if (writer && !open->m_writer) {
                    open->m_writer = true;
                    if (!open->TakeLock(error)) return nullptr;
                }
                return !checkWhole || open->EnsureLoaded(error) ? open : nullptr;
            }
    }
    // A reader's descriptor cannot write, whatever happens later.
    int fd = lockedFd >= 0 ? lockedFd : ::open(file.GetString(), (writer ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    bool writable = writer && fd >= 0;
    if (fd < 0 && writer && (errno == EACCES || errno == EROFS)) fd = ::open(file.GetString(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = CString(xmldom::Reason(errno));
        return nullptr;
    }
    std::shared_ptr<CXMLLogFile> log(new CXMLLogFile);
    log->m_file = file;
    log->m_writable = writable;
    log->m_writer = writer;
    if (writer) {
        log->Adopt(fd);
        // Held before anything is read: a torn end seen now is not another
        // writer's append in progress.
        if (!log->TakeLock(error)) return nullptr;
    }
    if (checkWhole) {
        if (!log->Load(fd, error)) return nullptr;
    } else {
        log->Adopt(fd);
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            error = CString(xmldom::Reason(errno));
            return nullptr;
        }
        if (!S_ISREG(st.st_mode)) {
            error = "not a regular file";
            return nullptr;
        }
        // A torn end is repaired before anything reads the file.
        if (!log->EndsWithRootEnd(st) && !log->Load(fd, error)) return nullptr;
    }
    if (writable && log->m_locked) xmldom::RemoveStaleTemporaries(file);
    for (auto it = OpenFiles().begin(); it != OpenFiles().end();)
        it = it->second.expired() ? OpenFiles().erase(it) : std::next(it);
    struct stat st;
    if (::fstat(log->m_fd, &st) == 0) OpenFiles()[{st.st_dev, st.st_ino}] = log;
    return log;
}

bool CXMLLogFile::IsHeldElsewhere(const CString& file, CString& error) {
    struct stat named;
    if (::stat(file.GetString(), &named) != 0) return false;
    auto found = OpenFiles().find({named.st_dev, named.st_ino});
    if (found != OpenFiles().end())
        if (std::shared_ptr<CXMLLogFile> open = found->second.lock()) return !open->Lock(error);
    std::shared_ptr<CXMLLogFile> probe(new CXMLLogFile);
    probe->m_fd = ::open(file.GetString(), O_RDONLY | O_CLOEXEC);
    if (probe->m_fd < 0) return false;
    return !probe->Lock(error);  // released when the probe closes
}

bool CXMLLogFile::LockWithoutReading(const CString& file, std::shared_ptr<CXMLLogFile>& held, CString& error) {
    held.reset();
    // Until the file locked is still the one under the name: another
    // process may move it away or put another there between the open and
    // the lock.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::shared_ptr<CXMLLogFile> probe(new CXMLLogFile);
        probe->m_file = file;
        probe->m_fd = ::open(file.GetString(), O_RDONLY | O_CLOEXEC);
        if (probe->m_fd < 0) return true;
        if (!probe->Lock(error)) return false;
        struct stat locked, named;
        if (::fstat(probe->m_fd, &locked) != 0) {
            error = CString(xmldom::Reason(errno));
            return false;
        }
        if (::stat(file.GetString(), &named) != 0) return true;
        if (locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
            held = probe;
            return true;
        }
    }
    error = "the log keeps being replaced by another process";
    return false;
}

// A writer's lock; a read-only file (which it may still read) is not locked.
bool CXMLLogFile::TakeLock(CString& error) { return !m_writable || Lock(error); }

void CXMLLogFile::WillReplaceHere(const CString& file) {
    struct stat named;
    if (::stat(file.GetString(), &named) != 0) return;
    auto found = OpenFiles().find({named.st_dev, named.st_ino});
    if (found != OpenFiles().end())
        if (std::shared_ptr<CXMLLogFile> open = found->second.lock()) open->m_replacedHere = true;
}

CXMLLogFile::~CXMLLogFile() {
    if (m_watch >= 0) LogWatch::Get().Unwatch(m_watch);
    CloseConverter();
    if (m_fd >= 0) ::close(m_fd);  // also releases the lock
}

void CXMLLogFile::CloseConverter() {
    if (m_converter != reinterpret_cast<iconv_t>(-1)) iconv_close(m_converter);
    m_converter = reinterpret_cast<iconv_t>(-1);
}

void CXMLLogFile::Adopt(int fd) {
    if (m_fd == fd) return;
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
    m_locked = false;
    m_noAccessTime = false;
    m_watchedFd = -1;  // watched anew and checked whole before the next append
    m_verified = false;
    // A whole save or a log written again is another file under the name:
    // the process's other adapters on that name must find this object there,
    // not open the file a second time (and find it locked by this one).
    struct stat st;
    if (::fstat(fd, &st) != 0) return;
    for (auto it = OpenFiles().begin(); it != OpenFiles().end(); ++it) {
        std::shared_ptr<CXMLLogFile> self = it->second.lock();
        if (self.get() != this) continue;
        const std::pair<dev_t, ino_t> key{st.st_dev, st.st_ino};
        if (it->first != key) {
            OpenFiles().erase(it);
            OpenFiles()[key] = self;
        }
        return;
    }
}

// Parses the file behind `fd` (which this object takes over), repairing a
// torn end, and finds the append point.
bool CXMLLogFile::Load(int fd, CString& error) {
    m_verified = false;  // what is read now is checked whole before the next append
    Adopt(fd);
    m_inPlace = false;
    // A writer looks at the file only once it holds the lock: what it sees
    // then is no other writer's append in progress.
    if (m_writer && !TakeLock(error)) return false;
    struct stat st;
    if (::fstat(m_fd, &st) != 0) {
        error = CString(xmldom::Reason(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "not a regular file";
        return false;
    }
    Input input(m_fd);
    ParseResult parsed = ParseWhole(input);
    if (!parsed.ok) {
        CString reason = CString(parsed.error);
        if (!Repair(st, reason)) {
            error = reason;
            return false;
        }
        if (::fstat(m_fd, &st) != 0) {
            error = CString(xmldom::Reason(errno));
            return false;
        }
        Input again(m_fd);
        parsed = ParseWhole(again);
        if (!parsed.ok) {
            error = CString(parsed.error);
            return false;
        }
    }
    m_root = parsed.root;
    m_rootPlain = parsed.rootPlain && IsAsciiText(parsed.root);
    if (parsed.encoding != m_encoding || m_converter == reinterpret_cast<iconv_t>(-1)) {
        CloseConverter();
        m_encoding = parsed.encoding;
        m_simpleEncoding = IsSimpleEncoding(m_encoding);
        if (m_simpleEncoding && !m_encoding.empty() && !IsUtf8Encoding(m_encoding)) {
            m_converter = iconv_open(m_encoding.c_str(), "UTF-8");
            if (m_converter == reinterpret_cast<iconv_t>(-1)) m_simpleEncoding = false;
        }
    }
    m_stamp = xmldom::StampOf(st);
    m_inPlace = m_rootPlain && m_simpleEncoding && LocateEnd(st);
    m_loaded = true;
    return true;
}

bool CXMLLogFile::EnsureLoaded(CString& error) { return m_loaded || Load(m_fd, error); }

namespace {

// Where the end tag of `root` starts in `end` (the last bytes of a file),
// with only white space, comments and processing instructions after it;
// npos when there is none.
size_t FindRootEnd(const std::string& end, const std::string& root) {
    const std::string tag = "</" + root;
    for (size_t at = end.rfind(tag); at != std::string::npos; at = at == 0 ? std::string::npos : end.rfind(tag, at - 1)) {
        size_t k = at + tag.size();
        while (k < end.size() && IsSpace(end[k])) ++k;
        if (k < end.size() && end[k] == '>' && IsMisc(end, k + 1)) return at;
    }
    return std::string::npos;
}

}  // namespace

// The name of the first element, from the file's first bytes, and its end
// tag at the file's end: true only when both are found for sure (a document
// type declaration, an encoding that is not ASCII-like or a root without an
// end tag give false, and the caller reads the file through).
bool CXMLLogFile::EndsWithRootEnd(const struct stat& st) const {
    const std::int64_t size = st.st_size;
    const size_t window = static_cast<size_t>(std::min<std::int64_t>(size, 4096));
    if (window == 0) return false;
    std::string head(window, '\0');
    if (!xmldom::PReadAll(m_fd, &head[0], head.size(), 0)) return false;
    const size_t i = SkipMisc(head, head.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0);
    if (i == std::string::npos || i + 1 >= head.size() || head[i] != '<' || head[i + 1] == '!') return false;
    const size_t nameEnd = head.find_first_of(" \t\r\n/>", i + 1);
    if (nameEnd == std::string::npos) return false;
    const std::string root = head.substr(i + 1, nameEnd - i - 1);
    if (!xmldom::IsXmlName(root) || !IsAsciiText(root)) return false;
    std::string tail(window, '\0');
    if (!xmldom::PReadAll(m_fd, &tail[0], tail.size(), static_cast<off_t>(size - static_cast<std::int64_t>(window))))
        return false;
    // The start tag itself is not its end ("<r/>" has none; "<r>" alone is torn).
    const size_t at = FindRootEnd(tail, root);
    return at != std::string::npos && size - static_cast<std::int64_t>(window) + static_cast<std::int64_t>(at) >
                                          static_cast<std::int64_t>(nameEnd);
}

// The root's end tag near the end of the file, with only white space,
// comments and processing instructions after it.
bool CXMLLogFile::LocateEnd(const struct stat& st) {
    const std::int64_t size = st.st_size;
    const std::int64_t window = std::min<std::int64_t>(size, 1 << 16);
    std::string end(static_cast<size_t>(window), '\0');
    if (window == 0 || !xmldom::PReadAll(m_fd, &end[0], end.size(), static_cast<off_t>(size - window))) return false;
    const size_t at = FindRootEnd(end, m_root);
    if (at == std::string::npos) return false;
    m_endOffset = size - window + static_cast<std::int64_t>(at);
    m_tail = end.substr(at);
    return true;
}

// What an append cut short leaves after the last complete element: the
// white space that stood before the old end tag, then the start of a record
// (which begins with a line feed and a tag) or a line feed over the old end
// tag; zero bytes at the very end are what a machine
// that stopped may leave of unwritten blocks. A hand-written file that is
// merely broken looks otherwise and is refused, not cut.
static bool LooksTorn(const std::string& tail, const std::string& root) {
    size_t end = tail.size();
    while (end > 0 && tail[end - 1] == '\0') --end;
    if (end == 0) return true;
    // Part of the new end tag, the record before it complete.
    const std::string endTag = "</" + root + ">";
    if (endTag.compare(0, end, tail, 0, end) == 0) return true;
    // The white space before the old end tag, then the record's line feed.
    size_t i = 0;
    while (i < end && IsSpace(tail[i])) ++i;
    if (i == 0) return false;
    if (i == end || tail[i] == '<') return true;
    const std::string oldEnd = "/" + root + ">";
    return tail.compare(i, oldEnd.size(), oldEnd) == 0;
}

bool CXMLLogFile::Repair(const struct stat& st, CString& error) {
    const CString broken = error;
    if (!IsSimpleEncoding(DeclaredEncoding(m_fd))) return false;
    const std::int64_t size = st.st_size;
    std::string root;
    int records = 0;
    const std::int64_t cut = LastCompleteChild(m_fd, size, root, &records);
    if (cut < 0) return false;
    {
        std::string tail(static_cast<size_t>(size - cut), '\0');
        if (!tail.empty() && !xmldom::PReadAll(m_fd, &tail[0], tail.size(), static_cast<off_t>(cut))) return false;
        if (!LooksTorn(tail, root)) return false;
    }
    const CString where = FormatString("; the file is cut off at byte %lld, after %d whole records (which end at byte %lld)",
                                       static_cast<long long>(size), records, static_cast<long long>(cut));
    // Repaired only by a writer that holds the lock (so that the end is no
    // other writer's append in progress), and only a command log: a torn
    // file of another kind, or one opened to be read, is left as it is.
    if (!m_writer || root != "CommandLogFile") {
        error = broken + where;
        return false;
    }
    if (!m_writable) {
        error = broken + where + "; the file is read-only";
        return false;
    }
    if (!m_locked) {
        error = broken + where + "; the log is not locked";
        return false;
    }
    const std::string end = "</" + root + ">\n";
    Input candidate(m_fd);
    candidate.limit = cut;
    candidate.suffix = end;
    if (!ParseWhole(candidate).ok) return false;

    std::string tail(static_cast<size_t>(size - cut), '\0');
    if (!tail.empty() && !xmldom::PReadAll(m_fd, &tail[0], tail.size(), static_cast<off_t>(cut))) return false;
    size_t first = 0;
    while (first < tail.size() && IsSpace(tail[first])) ++first;
    // Nothing but (part of) the end tag is lost: no file beside it.
    const std::string rest = tail.substr(first);
    const bool lost = !rest.empty() && end.compare(0, rest.size(), rest) != 0;
    CString aside;
    if (lost) {
        int out = -1;
        for (int n = 1; n < 1000 && out < 0; ++n) {
            aside = m_file + FormatString(".torn-%d", n);
            out = ::open(aside.GetString(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0666);
            if (out < 0 && errno != EEXIST) break;
        }
        if (out < 0) {
            error = broken + "; its torn end cannot be kept beside it: " + CString(xmldom::Reason(errno));
            return false;
        }
        const bool kept = xmldom::WriteAll(out, tail.data(), tail.size()) && ::fsync(out) == 0;
        ::close(out);
        if (!kept) {
            ::unlink(aside.GetString());
            error = broken + "; its torn end cannot be kept beside it";
            return false;
        }
    }
    // Cut first, then the end tag: a kill in between leaves a file that is
    // repaired the same way.
    if (::ftruncate(m_fd, static_cast<off_t>(cut)) != 0 ||
        !xmldom::PWriteAll(m_fd, end.data(), end.size(), static_cast<off_t>(cut)) || ::fsync(m_fd) != 0) {
        error = broken + "; the repair failed: " + CString(xmldom::Reason(errno));
        return false;
    }
    if (lost)
        Warn(FormatString(AfxTr("命令日志%s的末尾被中断的写入截断，已修复：完整的记录都保留，截断的末尾移到了%s"),
                          m_file.GetString(), aside.GetString()));
    else
        Warn(FormatString(AfxTr("命令日志%s的末尾被中断的写入截断，已修复，没有丢失记录"), m_file.GetString()));
    return true;  // the lock stays: the writer goes on writing
}

bool CXMLLogFile::Lock(CString& error) {
    if (m_locked) return true;
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        m_locked = true;
        return true;
    }
    const int reason = errno;
    struct stat st;
    long holder = 0;
    if (reason == EWOULDBLOCK && ::fstat(m_fd, &st) == 0) holder = LockHolder(st);
    // No holder in the kernel's table: it let go between the two looks.
    if (reason == EWOULDBLOCK && holder == 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        m_locked = true;
        return true;
    }
    if (reason != EWOULDBLOCK)
        error = CString(xmldom::Reason(reason));
    else if (holder > 0)
        error = FormatString("the log is being written by process %ld (%s)", holder, ProcessName(holder).c_str());
    else
        error = "the log is being written by another process";
    return false;
}

// True when nothing happened to the file since this writer last checked or
// wrote it: no event of its watch, and the bytes from the append point on
// are the end this writer left, with nothing after them (one read, which
// also tells that the size is the same).
bool CXMLLogFile::Unchanged() {
    if (!m_verified || !m_inPlace || m_watch < 0 || m_watchedFd != m_fd) return false;
    const std::uint64_t told = LogWatch::Get().Told(m_watch);
    if (told == LogWatch::kCannotTell || told != m_told) return false;
    char small[257];
    std::string large;
    char* onDisk = small;
    const size_t want = m_tail.size() + 1;
    if (want > sizeof small) {
        large.resize(want);
        onDisk = &large[0];
    }
    ssize_t n;
    do {
        n = ::pread(m_fd, onDisk, want, static_cast<off_t>(m_endOffset));
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(m_tail.size()) && m_tail.compare(0, m_tail.size(), onDisk, m_tail.size()) == 0;
}

// Watches the file this writer holds now (before it is checked, so that
// nothing after the check goes unseen).
void CXMLLogFile::WatchHeldFile() {
    if (m_watchedFd == m_fd && m_watch >= 0) return;
    LogWatch& watch = LogWatch::Get();
    if (m_watch >= 0) watch.Unwatch(m_watch);
    m_watch = watch.Watch(m_fd);
    m_watchedFd = m_fd;
}

// The identity, type, permissions, size and links of an open file, without
// its times. On file systems with fine-grained timestamps a stat that asks
// for the modification time makes the next write record a new one (a write
// of the inode, each time); without the ask, a stream of appends updates it
// only as often as the clock's coarse tick.
static bool StatWithoutTimes(int fd, struct stat& st) {
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_INO | STATX_SIZE, &sx) != 0)
        return false;
    st = {};
    st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    st.st_ino = sx.stx_ino;
    st.st_mode = sx.stx_mode;
    st.st_nlink = sx.stx_nlink;
    st.st_size = static_cast<off_t>(sx.stx_size);
    return true;
}

// Before writing: the file is still the one this object read, writable and
// as this object left it; a file changed behind its back is read again as
// it now is (nothing of another writer is lost), a replaced one is opened
// anew. False when it cannot be written; `removed` when no file has the
// name any more (this object still holds the old one's bytes).
bool CXMLLogFile::Prepare(bool& removed, CString& error) {
    removed = false;
    if (!m_writer) {
        // A reader that starts writing: locked first, then read again, so
        // that a torn end it sees is no append in progress.
        m_writer = true;
        m_loaded = false;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!m_writable) {
            // Opened to be read: a descriptor that may write, locked (by
            // Load) before the file is read again.
            const int fd = ::open(m_file.GetString(), O_RDWR | O_CLOEXEC);
            if (fd < 0) {
                error = CString(xmldom::Reason(errno));
                return false;
            }
            m_writable = true;
            if (!Load(fd, error)) return false;
            continue;
        }
        if (!Lock(error)) return false;
        if (!EnsureLoaded(error)) return false;
        if (!m_noAccessTime) {
            // The check below reads the end tag just after this process wrote
            // it; on a log being written that read would also change the
            // file's access time every time (a write of its inode). Only the
            // owner may ask for that; others keep the access times.
            const int flags = ::fcntl(m_fd, F_GETFL);
            if (flags >= 0) ::fcntl(m_fd, F_SETFL, flags | O_NOATIME);
            m_noAccessTime = true;
        }
        if (Unchanged()) return true;
        m_verified = false;
        if (m_inPlace) {
            WatchHeldFile();
            m_told = LogWatch::Get().Told(m_watch);  // what happened so far, the stat below sees
        }
        struct stat st, named;
        if (!(m_inPlace ? StatWithoutTimes(m_fd, st) : ::fstat(m_fd, &st) == 0)) {
            error = CString(xmldom::Reason(errno));
            return false;
        }
        // A file still linked is the one under the name (no path lookup per
        // append); an unlinked one was removed or replaced.
        if (st.st_nlink == 0 && ::stat(m_file.GetString(), &named) != 0) {
            if (errno != ENOENT) {
                error = CString(xmldom::Reason(errno));
                return false;
            }
            removed = true;
            return true;
        }
        if (st.st_nlink == 0 && (named.st_dev != st.st_dev || named.st_ino != st.st_ino)) {
            // Another file under the name. This writer holds the lock, so no
            // writer of ours put it there: another process disregarded the
            // lock, and the records this session reported done are not in
            // it. Only a file this process wrote there is followed.
            if (!m_replacedHere) {
                error = "the log was replaced by another process; the records written to it before are not in "
                        "the file under its name now, so nothing more is written";
                return false;
            }
            m_replacedHere = false;
            const int fd = ::open(m_file.GetString(), O_RDWR | O_CLOEXEC);
            if (fd < 0) {
                error = CString(xmldom::Reason(errno));
                return false;
            }
            m_writable = true;
            if (!Load(fd, error)) return false;
            continue;
        }
        if (xmldom::IsReadOnly(st)) {
            error = CString(xmldom::Reason(EACCES));
            return false;
        }
        // Shorter than what this writer wrote: cut behind its back.
        if (m_inPlace && static_cast<std::int64_t>(st.st_size) < m_endOffset + static_cast<std::int64_t>(m_tail.size())) {
            error = FormatString("the log was truncated by another process (to %lld bytes, from %lld); records "
                                 "reported done may be gone, so nothing more is written",
                                 static_cast<long long>(st.st_size),
                                 static_cast<long long>(m_endOffset + static_cast<std::int64_t>(m_tail.size())));
            return false;
        }
        // In place the identity, the size and the end bytes tell whether the
        // file is as this writer left it (its own writes' times are not
        // asked for: a stat after every write costs as much as the check);
        // a change elsewhere that keeps all three leaves the append point
        // where it was.
        const xmldom::FileStamp now = xmldom::StampOf(st);
        bool same = m_inPlace ? now.device == m_stamp.device && now.inode == m_stamp.inode && now.size == m_stamp.size
                              : now == m_stamp;
        // A writer that keeps the size and sets the time back is seen by the
        // end bytes (one short read, as cheap as a stat).
        if (same && m_inPlace) {
            char small[256];
            std::string large;
            char* onDisk = small;
            if (m_tail.size() > sizeof small) {
                large.resize(m_tail.size());
                onDisk = &large[0];
            }
            same = xmldom::PReadAll(m_fd, onDisk, m_tail.size(), static_cast<off_t>(m_endOffset)) &&
                   m_tail.compare(0, m_tail.size(), onDisk, m_tail.size()) == 0;
        }
        if (same) {
            m_verified = true;
            return true;
        }
        if (!Load(m_fd, error)) return false;
    }
    error = "the file keeps changing";
    return false;
}

bool CXMLLogFile::Encode(const std::string& utf8, bool name, std::string& out) const {
    out.clear();
    if (m_encoding.empty() && !name) {
        // No declared encoding: ASCII, with references for everything else.
        for (size_t i = 0; i < utf8.size();) {
            std::uint32_t c = static_cast<unsigned char>(utf8[i]);
            size_t length = 1;
            if (c >= 0x80) {
                length = xmldom::DecodeUtf8(utf8, i, c);
                if (length == 0) return false;
                char ref[16];
                std::snprintf(ref, sizeof ref, "&#x%X;", c);
                out += ref;
            } else {
                out += static_cast<char>(c);
            }
            i += length;
        }
        return true;
    }
    if (m_converter == reinterpret_cast<iconv_t>(-1) || IsAsciiText(utf8)) {
        out = utf8;
        return true;
    }
    iconv(m_converter, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* to = buffer;
        size_t toLeft = sizeof buffer;
        const size_t done = iconv(m_converter, &in, &inLeft, &to, &toLeft);
        out.append(buffer, static_cast<size_t>(to - buffer));
        if (done != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        if (errno != EILSEQ || name) return false;
        // A character the encoding lacks: a character reference.
        std::uint32_t c = 0;
        const size_t length = xmldom::DecodeUtf8(utf8, static_cast<size_t>(in - utf8.data()), c);
        if (length == 0) return false;
        char ref[16];
        std::snprintf(ref, sizeof ref, "&#%u;", c);
        out += ref;
        in += length;
        inLeft -= length;
    }
    return true;
}

namespace {

// How each byte is written: as it is, escaped, or not plain (a byte past
// ASCII or a control character that XML does not allow, which the caller
// converts first).
enum class ByteKind : unsigned char { Plain, Escaped, NotPlain };

struct ByteKinds {
    ByteKind kind[256];
    constexpr ByteKinds() : kind() {
        for (int c = 0; c < 256; ++c)
            kind[c] = c >= 0x80 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r') ? ByteKind::NotPlain
                      : c == '<' || c == '>' || c == '&' || c == '\r'               ? ByteKind::Escaped
                                                                                    : ByteKind::Plain;
    }
};
constexpr ByteKinds kByteKinds;

// True when all eight bytes of `word` are printable ASCII other than "<",
// ">" and "&" (what a value mostly is), told without looking at each.
bool AllPlain(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    auto hasZeroByte = [&](std::uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; };
    if (word & kHighs) return false;                              // past ASCII
    if (((word + 0x60 * kOnes) & kHighs) != kHighs) return false;  // below 0x20
    return !hasZeroByte(word ^ ('<' * kOnes)) && !hasZeroByte(word ^ ('>' * kOnes)) &&
           !hasZeroByte(word ^ ('&' * kOnes));
}

// What XML writes for a byte it escapes (libxml2 writes a carriage return so
// too: decimal with an encoding, hex without), with its length.
const char* EscapeOf(char c, bool decimalCr, size_t& length) {
    switch (c) {
    case '<': length = 4; return "&lt;";
    case '>': length = 4; return "&gt;";
    case '&': length = 5; return "&amp;";
    default: length = 5; return decimalCr ? "&#13;" : "&#xD;";
    }
}

void AppendEscape(char c, bool decimalCr, std::string& out) {
    size_t length = 0;
    const char* escape = EscapeOf(c, decimalCr, length);
    out.append(escape, length);
}

void AppendEscaped(const std::string& text, bool decimalCr, std::string& out) {
    for (char c : text) {
        if (kByteKinds.kind[static_cast<unsigned char>(c)] == ByteKind::Escaped)
            AppendEscape(c, decimalCr, out);
        else
            out += c;
    }
}

// Appends text that every simple encoding writes as it is (printable ASCII
// and the white space XML allows), escaped, in runs; false, with `out` as it
// was, when the text is not such text.
bool AppendPlainEscaped(const std::string& text, bool decimalCr, std::string& out) {
    const size_t before = out.size();
    size_t from = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        const ByteKind kind = kByteKinds.kind[static_cast<unsigned char>(text[at])];
        if (kind == ByteKind::Plain) continue;
        if (kind == ByteKind::NotPlain) {
            out.resize(before);
            return false;
        }
        out.append(text, from, at - from);
        AppendEscape(text[at], decimalCr, out);
        from = at + 1;
    }
    out.append(text, from, std::string::npos);
    return true;
}

}  // namespace

bool CXMLLogFile::SerializePlain(const CRecord& record, const std::string& itemName, std::string& out) const {
    auto known = [&](const std::string& name) {
        for (const std::string& checked : m_asciiNames)
            if (checked == name) return true;
        return false;
    };
    if (!known(itemName)) return false;
    // Room for the most the record can take (every byte escaped, and the end
    // tag after it), so that it is written in one pass and cut to its size;
    // the buffer keeps its room from record to record.
    size_t most = 2 * itemName.size() + 7 + m_tail.size();
    for (int i = 0; i < record.FieldCount(); ++i) {
        const CField& field = record.FieldAt(i);
        if (!known(field.GetName().str())) return false;
        most += 2 * field.GetName().str().size() + 6 + 5 * field.GetValue().str().size();
    }
    if (out.size() < most) out.resize(most);
    char* at = &out[0];
    auto put = [&](const char* bytes, size_t n) {
        std::memcpy(at, bytes, n);
        at += n;
    };
    auto tag = [&](const char* open, size_t openLength, const std::string& name, char close) {
        put(open, openLength);
        put(name.data(), name.size());
        *at++ = close;
    };
    const bool decimalCr = !m_encoding.empty();
    tag("\n<", 2, itemName, '>');
    for (int i = 0; i < record.FieldCount(); ++i) {
        const CField& field = record.FieldAt(i);
        const std::string& name = field.GetName().str();
        const std::string& text = field.GetValue().str();
        if (text.empty()) {
            tag("\n<", 2, name, '/');
            *at++ = '>';
            continue;
        }
        tag("\n<", 2, name, '>');
        for (size_t k = 0; k < text.size(); ++k) {
            for (std::uint64_t word; k + 8 <= text.size(); k += 8) {
                std::memcpy(&word, text.data() + k, 8);
                if (!AllPlain(word)) break;
                std::memcpy(at, &word, 8);
                at += 8;
            }
            if (k == text.size()) break;
            const char c = text[k];
            switch (kByteKinds.kind[static_cast<unsigned char>(c)]) {
            case ByteKind::Plain: *at++ = c; break;
            case ByteKind::NotPlain: return false;
            case ByteKind::Escaped: {
                size_t length = 0;
                const char* escape = EscapeOf(c, decimalCr, length);
                put(escape, length);
                break;
            }
            }
        }
        tag("</", 2, name, '>');
    }
    tag("\n</", 3, itemName, '>');
    out.resize(static_cast<size_t>(at - out.data()));
    return true;
}

bool CXMLLogFile::Serialize(CRecord& record, const CString& itemName, std::string& out, CString& error) const {
    // Names checked before and text that every simple encoding writes as it
    // is: straight into the buffer.
    if (SerializePlain(record, itemName.str(), out)) return true;
    // ASCII names are written as they are; others are checked against the
    // file's encoding.
    auto element = [&](const std::string& name, std::string& encoded) -> const std::string* {
        for (const std::string& known : m_asciiNames)
            if (known == name) return &name;
        if (!xmldom::IsXmlName(name)) {
            error = FormatString("the field name \"%s\" is not an XML name", name.c_str());
            return nullptr;
        }
        if (IsAsciiText(name)) {
            if (m_asciiNames.size() < 16) m_asciiNames.push_back(name);
            return &name;
        }
        if (!Encode(name, true, encoded)) {
            error = FormatString("the field name \"%s\" cannot be written in the file's encoding %s", name.c_str(),
                                 m_encoding.c_str());
            return nullptr;
        }
        return &encoded;
    };
    const bool decimalCr = !m_encoding.empty();
    std::string encodedItem, encodedName, escaped, value;
    const std::string& itemText = itemName.str();
    const std::string* item = element(itemText, encodedItem);
    if (!item) return false;
    // Room for the usual record and the end tag that follows it in the write.
    size_t room = 2 * itemText.size() + m_tail.size() + 8;
    for (int i = 0; i < record.FieldCount(); ++i) {
        const CField& field = record.FieldAt(i);
        room += 2 * field.GetName().str().size() + field.GetValue().str().size() + 8;
    }
    out.clear();
    if (out.capacity() < room + room / 8) out.reserve(room + room / 8);
    out += "\n<";
    out += *item;
    out += '>';
    for (int i = 0; i < record.FieldCount(); ++i) {
        const CField& field = record.FieldAt(i);
        const std::string* name = element(field.GetName().str(), encodedName);
        if (!name) return false;
        const std::string& text = field.GetValue().str();
        if (text.empty()) {
            out += "\n<";
            out += *name;
            out += "/>";
            continue;
        }
        out += "\n<";
        out += *name;
        out += '>';
        if (!AppendPlainEscaped(text, decimalCr, out)) {
            escaped.clear();
            AppendEscaped(xmldom::ToXmlText(text), decimalCr, escaped);
            if (!Encode(escaped, false, value)) {
                error = "a field value cannot be written in the file's encoding";
                return false;
            }
            out += value;
        }
        out += "</";
        out += *name;
        out += '>';
    }
    out += "\n</";
    out += *item;
    out += '>';
    return true;
}

bool CXMLLogFile::AppendsInPlace(const CString& parentPath) const {
    const std::string& path = parentPath.str();
    return m_inPlace && path.size() == m_root.size() + 1 && path[0] == '/' && path.compare(1, m_root.size(), m_root) == 0;
}

bool CXMLLogFile::AppendRecord(CRecord& record, const CString& itemName, CString& error) {
    std::string& bytes = m_record;
    if (!Serialize(record, itemName, bytes, error)) return false;
    bool removed = false;
    if (!Prepare(removed, error)) return false;
    if (!m_inPlace) {
        error = "the file's end cannot be written in place";
        return false;
    }
    if (removed) return Restore(bytes, error);

    const size_t recordSize = bytes.size();
    bytes += m_tail;
    const off_t offset = static_cast<off_t>(m_endOffset);
    if (g_killAfterBytes >= 0) {
        const size_t part = std::min(bytes.size(), static_cast<size_t>(g_killAfterBytes));
        xmldom::PWriteAll(m_fd, bytes.data(), part, offset);
        ::kill(::getpid(), SIGKILL);
    }
    if (!xmldom::PWriteAll(m_fd, bytes.data(), bytes.size(), offset)) {
        // Back to the file as it was: every record on disk stays readable.
        const int reason = errno;
        m_verified = false;
        struct stat st;
        if (::ftruncate(m_fd, static_cast<off_t>(m_stamp.size)) == 0)
            xmldom::PWriteAll(m_fd, m_tail.data(), m_tail.size(), offset);
        if (::fstat(m_fd, &st) == 0) m_stamp = xmldom::StampOf(st);
        error = CString(xmldom::Reason(reason ? reason : EIO));
        return false;
    }
    m_stamp.size = static_cast<std::int64_t>(offset) + static_cast<std::int64_t>(bytes.size());
    m_endOffset += static_cast<std::int64_t>(recordSize);
    return true;
}

// The file was removed: it is written again under its name from the bytes
// this object still holds, with the new record.
bool CXMLLogFile::Restore(const std::string& record, CString& error) {
    struct stat st;
    if (::fstat(m_fd, &st) != 0) {
        error = CString(xmldom::Reason(errno));
        return false;
    }
    xmldom::ReplaceOptions options;
    options.modeIfNew = st.st_mode & 0777;
    options.keepLocked = true;
    xmldom::ReplaceResult result;
    const int from = m_fd;
    const std::int64_t end = m_endOffset;
    const bool ok = xmldom::ReplaceFile(
        m_file,
        [&](int to) {
            std::vector<char> buffer(1 << 16);
            for (std::int64_t at = 0; at < end;) {
                const size_t n = static_cast<size_t>(std::min<std::int64_t>(end - at, buffer.size()));
                if (!xmldom::PReadAll(from, buffer.data(), n, static_cast<off_t>(at)) ||
                    !xmldom::WriteAll(to, buffer.data(), n))
                    return false;
                at += static_cast<std::int64_t>(n);
            }
            return xmldom::WriteAll(to, record.data(), record.size()) && xmldom::WriteAll(to, m_tail.data(), m_tail.size());
        },
        options, result);
    if (!ok) {
        error = CString(result.reason);
        return false;
    }
    Adopt(result.fd);
    m_locked = true;
    m_writable = true;
    m_stamp = result.stamp;
    m_endOffset += static_cast<std::int64_t>(record.size());
    return true;
}

bool CXMLLogFile::ReadRecords(const CString& itemPath, const RecordCallback& each, CString& error,
                              bool boundAtEnd) {
    const int slash = itemPath.ReverseFind('/');
    const CString recordName = itemPath.Mid(slash + 1);
    return ReadFields(
        itemPath,
        [&](const CFieldText* fields, size_t count, long line) {
            AUptr<CRecord> record = MakeAUptr<CRecord>(recordName);
            for (size_t i = 0; i < count; ++i) record->AddField(CString(fields[i].name), CString(fields[i].text));
            return each(record, line);
        },
        error, boundAtEnd);
}

bool CXMLLogFile::ReadFields(const CString& itemPath, const FieldTextCallback& each, CString& error,
                             bool boundAtEnd) {
    // The bound is the end as this object knows it.
    if (boundAtEnd && !EnsureLoaded(error)) return false;
    std::vector<std::string> names;
    const std::string path = itemPath.str();
    if (path.size() < 2 || path[0] != '/') {
        error = "not an absolute path";
        return false;
    }
    for (size_t start = 1; start <= path.size();) {
        const size_t slash = std::min(path.find('/', start), path.size());
        names.push_back(path.substr(start, slash - start));
        if (!xmldom::IsXmlName(names.back()) || names.back().find(':') != std::string::npos) {
            error = "not a path of element names";
            return false;
        }
        start = slash + 1;
    }
    auto bounded = [&] {
        Input input(m_fd);
        if (boundAtEnd && m_inPlace) {
            input.limit = m_endOffset;
            input.suffix = m_tail;
        }
        return input;
    };
    const int last = static_cast<int>(names.size()) - 1;
    {
        Input input = bounded();
        SaxRecords records;
        records.names = &names;
        records.last = last;
        records.each = &each;
        std::string reason;
        if (ReadBySax(input, records, reason)) return true;
        error = CString(reason);
        return false;
    }
}

AUptrCOM<IXMLDOMDocument> CXMLLogFile::LoadDocument(CString& error) {
    struct stat st;
    if (::fstat(m_fd, &st) != 0) {
        error = CString(xmldom::Reason(errno));
        return AUptrCOM<IXMLDOMDocument>();
    }
    std::string bytes(static_cast<size_t>(st.st_size), '\0');
    AUptrCOM<IXMLDOMDocument> document = IXMLDOMDocument::Create();
    if (!document || (!bytes.empty() && !xmldom::PReadAll(m_fd, &bytes[0], bytes.size(), 0)) ||
        !document->loadXML(CString(bytes))) {
        error = "the file does not parse";
        return AUptrCOM<IXMLDOMDocument>();
    }
    return document;
}

bool CXMLLogFile::SaveWhole(const IXMLDOMDocument& document, CString& error) {
    bool removed = false;
    if (!Prepare(removed, error)) return false;
    std::string bytes;
    if (!xmldom::SerializeDocument(document, bytes)) {
        error = "the document cannot be written in its encoding";
        return false;
    }
    struct stat st;
    xmldom::ReplaceOptions options;
    options.modeIfNew = ::fstat(m_fd, &st) == 0 ? (st.st_mode & 0777) : 0666;
    options.keepLocked = true;
    xmldom::ReplaceResult result;
    if (!xmldom::ReplaceFile(
            m_file, [&](int fd) { return xmldom::WriteAll(fd, bytes.data(), bytes.size()); }, options, result)) {
        error = CString(result.reason);
        return false;
    }
    Adopt(result.fd);
    m_locked = true;
    m_writable = true;
    return Load(m_fd, error);
}
