#include "XmlDom.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unordered_set>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>

namespace xmldom {

// Owns one libxml2 document and the nodes that are not (or no longer) in
// its tree; every node handle of the document shares it.
struct DocumentData {
    xmlDocPtr doc = nullptr;
    // Numbered from 1 for each tree taken over, so that two trees are told apart even if the
    // second is allocated at the first one's address.
    std::uint64_t serial = 0;
    // Raised by put_text, insertBefore and removeChild. Creating a node does not count, since the
    // tree is still the same.
    std::uint64_t generation = 0;
    // Tops of detached subtrees: created and not yet inserted, or removed.
    std::unordered_set<xmlNodePtr> loose;

    // Takes ownership of the document; the destructor frees it.
    explicit DocumentData(xmlDocPtr document) : doc(document) {
        static std::atomic<std::uint64_t> counter{0};
        serial = ++counter;
    }
    // A node with a parent is freed along with that parent, so only tops are freed here; anything
    // else would be freed twice.
    ~DocumentData() {
        // Detached nodes use the document's dictionary: free them first.
        for (xmlNodePtr node : loose)
            if (node->parent == nullptr) xmlFreeNode(node);
        if (doc) xmlFreeDoc(doc);
    }
    // A copy would free the same tree a second time.
    DocumentData(const DocumentData&) = delete;
    DocumentData& operator=(const DocumentData&) = delete;
};

}  // namespace xmldom

using xmldom::DocumentData;

namespace {

// No network, no external DTD, no entity substitution: a file cannot make the
// parser read other resources or expand entity bombs. The huge-input option
// only lifts the parser's fixed limits on text and name lengths (a log of any
// size that fits in memory is read back); entities stay unexpanded with it.
const int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE;

void InitLibrary() {
    // A static local is initialised once even when several threads arrive together, and
    // xmlInitParser has to be done before threads parse.
    static const bool initialised = [] {
        xmlInitParser();
        return true;
    }();
    (void)initialised;
}

// Keeps libxml2 from printing XPath errors; selectNodes reports a bad path by its empty result.
void IgnoreXPathError(void*, xmlErrorPtr) {}

const char* Chars(const xmlChar* text) { return reinterpret_cast<const char*>(text); }
const xmlChar* XmlChars(const CString& text) { return reinterpret_cast<const xmlChar*>(text.GetString()); }

// Of the control characters below 0x20 only tab, line feed and carriage return pass. The
// surrogates and U+FFFE and U+FFFF are left out as well.
bool IsXmlChar(std::uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Does not check the code point; callers pass valid ones. U+00E9 takes the second branch: 0xC0 | 3
// and 0x80 | 0x29 give the bytes C3 A9.
void AppendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 character at `i`; 0 when the bytes there are not one.
size_t DecodeUtf8(const std::string& s, size_t i, std::uint32_t& c) {
    // The caller keeps i below s.size(); the lead byte is read without a check.
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    size_t length;
    // The smallest code point that needs this many bytes, used below to refuse overlong forms: C0
    // AF would decode to 0x2F, which is under 0x80.
    std::uint32_t minimum;
    if (lead < 0x80) {
        c = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, minimum = 0x80, c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, minimum = 0x800, c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, minimum = 0x10000, c = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the string counts as invalid.
    if (i + length > s.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(s[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        c = (c << 6) | (next & 0x3F);
    }
    // By now c has been written, so callers must go by the returned length and not by c.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return length;
}

// What a text node can hold: invalid bytes and characters that XML 1.0
// forbids would make the saved file unreadable, so they become U+FFFD.
std::string ToXmlText(const std::string& in) {
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size();) {
        std::uint32_t c = 0;
        const size_t length = DecodeUtf8(in, i, c);
        // The length is tested, not c: a NUL byte decodes to 0 with length 1 and is replaced
        // further down as a forbidden character.
        if (length == 0) {
            AppendUtf8(out, 0xFFFD);
            // Only one byte is skipped, so a valid character right after a bad byte is kept: "A",
            // FF, "B" becomes A, U+FFFD, B.
            ++i;
        } else {
            if (IsXmlChar(c))
                out.append(in, i, length);
            else
                AppendUtf8(out, 0xFFFD);
            i += length;
        }
    }
    return out;
}

bool IsAscii(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// The write callback of the save context. It must return the number of bytes taken; a negative
// number would mean failure.
int AppendBytes(void* context, const char* buffer, int length) {
    static_cast<std::string*>(context)->append(buffer, static_cast<size_t>(length));
    return length;
}
// The string belongs to the caller of Serialize, so there is nothing to close.
int CloseNothing(void*) { return 0; }

// Whole document (first == null) or a run of siblings, in the document's
// encoding. Both go through one save context set up the same way, so that a
// run of nodes is written exactly as it appears in the whole document.
bool Serialize(xmlDocPtr doc, xmlNodePtr first, std::string& bytes) {
    InitLibrary();
    bytes.clear();
    const char* encoding = doc->encoding ? Chars(doc->encoding) : nullptr;
    xmlSaveCtxtPtr context = xmlSaveToIO(AppendBytes, CloseNothing, &bytes, encoding, 0);
    if (!context) return false;
    bool ok = true;
    // A run goes from `first` to its last sibling. A loose node has no siblings and is written
    // alone, which createElement relies on for its probe.
    if (first == nullptr)
        ok = xmlSaveDoc(context, doc) >= 0;
    else
        for (xmlNodePtr node = first; node && ok; node = node->next) ok = xmlSaveTree(context, node) >= 0;
    // Closing flushes what libxml2 still buffers, so `bytes` is complete only after it and a
    // failure here fails the whole call.
    if (xmlSaveClose(context) < 0) ok = false;
    return ok;
}

bool ReadFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// A document type declaration is refused where the parser first reports it,
// before its internal subset is read: no entity is ever declared, so none
// expands (attribute values expand whatever the options say).
void RefuseDocumentType(void* data, const xmlChar*, const xmlChar*, const xmlChar*) {
    xmlParserCtxtPtr context = static_cast<xmlParserCtxtPtr>(data);
    context->wellFormed = 0;  // a stop alone does not mark the document bad
    xmlStopParser(context);
}

// The parse ends at the first fatal error (the document is refused anyway):
// reading on with the events off, the parser would declare the entities of
// a document type declaration after it into a document it never frees.
void StopAtFatalError(void* data, xmlErrorPtr error) {
    if (error && error->level == XML_ERR_FATAL) xmlStopParser(static_cast<xmlParserCtxtPtr>(data));
}

xmlDocPtr Parse(const std::string& bytes) {
    InitLibrary();
    if (bytes.size() > static_cast<size_t>(INT_MAX)) return nullptr;
    xmlParserCtxtPtr context = xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size()));
    if (!context) return nullptr;
    xmlCtxtUseOptions(context, kParseOptions);
    context->sax->internalSubset = RefuseDocumentType;
    context->sax->externalSubset = RefuseDocumentType;
    context->sax->serror = StopAtFatalError;
    // Whatever the process-wide defaults say.
    context->loadsubset = 0;
    context->replaceEntities = 0;
    context->validate = 0;
    xmlParseDocument(context);
    xmlDocPtr doc = context->myDoc;
    context->myDoc = nullptr;
    if (!context->wellFormed && doc) {
        xmlFreeDoc(doc);
        doc = nullptr;
    }
    xmlFreeParserCtxt(context);
    return doc;
}

// Text below a node; entity references are not followed, so no entity is
// ever expanded.
void CollectText(xmlNodePtr node, std::string& out) {
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
        if (node->content) out += Chars(node->content);
        return;
    }
    // Reached only when the caller asks for the text of the comment or instruction itself. As
    // children they are skipped below, so <a>x<!--y-->z</a> gives "xz".
    if (node->type == XML_COMMENT_NODE || node->type == XML_PI_NODE) {
        if (node->content) out += Chars(node->content);
        return;
    }
    if (node->type != XML_ELEMENT_NODE && node->type != XML_DOCUMENT_NODE) return;
    for (xmlNodePtr child = node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE || child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)
            CollectText(child, out);
}

// The kinds of node that may be handed out. An XPath result can also hold attributes and namespace
// entries, whose structs are not full nodes, so code that reads node fields must not get them.
bool IsTreeNodeType(xmlElementType type) {
    switch (type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
    case XML_DOCUMENT_NODE:
        return true;
    default:
        return false;
    }
}

// Used to refuse putting a node below itself, which would close a loop and make every walk of the
// tree endless.
bool IsAncestorOrSelf(xmlNodePtr candidate, xmlNodePtr node) {
    for (; node; node = node->parent)
        if (node == candidate) return true;
    return false;
}

// Linked by hand: xmlAddChild would merge adjacent text nodes.
void LinkLast(xmlNodePtr parent, xmlNodePtr child) {
    // The child must be unlinked already: its old sibling links are overwritten here, not
    // repaired.
    child->parent = parent;
    child->next = nullptr;
    child->prev = parent->last;
    if (parent->last)
        parent->last->next = child;
    else
        parent->children = child;
    parent->last = child;
}

// The reference must have a parent. The parent's last pointer needs no change, since the child
// always has the reference after it.
void LinkBefore(xmlNodePtr reference, xmlNodePtr child) {
    xmlNodePtr parent = reference->parent;
    child->parent = parent;
    child->next = reference;
    child->prev = reference->prev;
    if (reference->prev)
        reference->prev->next = child;
    else
        parent->children = child;
    reference->prev = child;
}

// Device and inode tell which file it is, size and time whether it changed. A file put in place by
// ReplaceFile has another inode than the one it replaces, because both exist at the moment of the
// rename.
xmldom::FileStamp StampOf(const struct stat& st) {
    xmldom::FileStamp stamp;
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.size = static_cast<std::int64_t>(st.st_size);
    stamp.mtimeSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    stamp.mtimeNanoseconds = st.st_mtim.tv_nsec;
    return stamp;
}

// The file system's read-only marking: no write permission bit at all. Checked
// by hand because a privileged process would write such a file anyway.
bool IsReadOnly(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        // write may take only part of the data; the loop goes on from there.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Taken as a failure, because retrying a write that makes no progress could loop for ever.
        if (n == 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Runs pread or pwrite until the whole range is done (short transfers and
// interrupted calls go on; end of file or an error is a failure).
template <class Buffer, class Transfer>
bool TransferAll(int fd, Buffer* data, size_t size, off_t offset, Transfer transfer) {
    while (size > 0) {
        const ssize_t n = transfer(fd, data, size, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        // After 4 of 10 bytes at offset 100, the next call moves the remaining 6 at offset 104.
        data += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

// Works at the given offset and leaves the descriptor's own file position alone.
bool PWriteAll(int fd, const char* data, size_t size, off_t offset) { return TransferAll(fd, data, size, offset, ::pwrite); }

bool PReadAll(int fd, char* data, size_t size, off_t offset) { return TransferAll(fd, data, size, offset, ::pread); }

}  // namespace

// ---------------------------------------------------------------------------
// Nodes

IXMLDOMNode::IXMLDOMNode(std::shared_ptr<xmldom::DocumentData> document, _xmlNode* node)
    : m_document(std::move(document)), m_node(node) {}

// Each call makes a new handle, so two handles to one node are different objects. Each holds the
// document, so one handle keeps the whole tree alive.
AUptrCOM<IXMLDOMNode> IXMLDOMNode::Wrap(_xmlNode* node) const {
    if (!node) return AUptrCOM<IXMLDOMNode>();
    return MakeAUptr<IXMLDOMNode>(m_document, node);
}

int IXMLDOMNode::nodeType() const { return static_cast<int>(m_node->type); }

CString IXMLDOMNode::nodeName() const {
    switch (m_node->type) {
    case XML_ELEMENT_NODE:
        // The prefix is part of the name, so an element written as <p:item> is named "p:item".
        if (m_node->ns && m_node->ns->prefix)
            return CString(Chars(m_node->ns->prefix)) + ":" + Chars(m_node->name);
        return CString(Chars(m_node->name));
    case XML_TEXT_NODE:
        return "#text";
    case XML_CDATA_SECTION_NODE:
        return "#cdata-section";
    case XML_COMMENT_NODE:
        return "#comment";
    case XML_DOCUMENT_NODE:
        return "#document";
    default:
        return CString(m_node->name ? Chars(m_node->name) : "");
    }
}

// Includes the text of nested elements: <a>x<b>y</b></a> gives "xy".
CString IXMLDOMNode::text() const {
    std::string out;
    CollectText(m_node, out);
    return CString(out);
}

bool IXMLDOMNode::put_text(const CString& text) {
    if (m_node->type != XML_ELEMENT_NODE) return false;
    const std::string content = ToXmlText(text.str());
    // Made before the old children go, so that a failed allocation leaves the element as it was.
    xmlNodePtr node = xmlNewDocTextLen(m_node->doc, reinterpret_cast<const xmlChar*>(content.data()),
                                       static_cast<int>(content.size()));
    if (!node) return false;
    while (xmlNodePtr child = m_node->children) {
        xmlUnlinkNode(child);
        // Kept and not freed, because handles to the old children may still be in use; they go
        // with the document at the latest.
        m_document->loose.insert(child);
    }
    LinkLast(m_node, node);
    ++m_document->generation;
    return true;
}

AUptrCOM<IXMLDOMNode> IXMLDOMNode::parentNode() const { return Wrap(m_node->parent); }
AUptrCOM<IXMLDOMNode> IXMLDOMNode::firstChild() const { return Wrap(m_node->children); }
AUptrCOM<IXMLDOMNode> IXMLDOMNode::lastChild() const { return Wrap(m_node->last); }
// These links are followed as libxml2 has them, so a document type node can turn up here although
// childNodes leaves it out.
AUptrCOM<IXMLDOMNode> IXMLDOMNode::nextSibling() const { return Wrap(m_node->next); }

// A snapshot: later inserts and removals do not change the list, so a caller may remove nodes
// while going through it.
AUptrCOM<IXMLDOMNodeList> IXMLDOMNode::childNodes() const {
    std::vector<AUptrCOM<IXMLDOMNode>> items;
    for (xmlNodePtr child = m_node->children; child; child = child->next)
        if (IsTreeNodeType(child->type)) items.push_back(Wrap(child));
    return MakeAUptr<IXMLDOMNodeList>(std::move(items));
}

AUptrCOM<IXMLDOMNode> IXMLDOMNode::appendChild(AUptrCOM<IXMLDOMNode> child) {
    return insertBefore(std::move(child), AUptrCOM<IXMLDOMNode>());
}

AUptrCOM<IXMLDOMNode> IXMLDOMNode::insertBefore(AUptrCOM<IXMLDOMNode> child, AUptrCOM<IXMLDOMNode> reference) {
    // Both handles must share one DocumentData, because the loose set and the name dictionary
    // belong to a document. Only elements take children here.
    if (!child || child->m_document != m_document || m_node->type != XML_ELEMENT_NODE) return AUptrCOM<IXMLDOMNode>();
    xmlNodePtr node = child->m_node;
    // A node that still has a parent is refused, not moved: removeChild comes first. The ancestor
    // test matters for a loose subtree, whose own descendant could be the target.
    if (node->parent != nullptr || node->type == XML_DOCUMENT_NODE || !IsTreeNodeType(node->type) ||
        IsAncestorOrSelf(node, m_node))
        return AUptrCOM<IXMLDOMNode>();
    if (reference) {
        if (reference->m_node->parent != m_node) return AUptrCOM<IXMLDOMNode>();
        LinkBefore(reference->m_node, node);
    } else {
        LinkLast(m_node, node);
    }
    // The tree owns the node from here on. An entry left in the set could outlive it and be read
    // after its parent was freed.
    m_document->loose.erase(node);
    ++m_document->generation;
    return child;
}

AUptrCOM<IXMLDOMNode> IXMLDOMNode::removeChild(AUptrCOM<IXMLDOMNode> child) {
    if (!child || child->m_document != m_document || child->m_node->parent != m_node) return AUptrCOM<IXMLDOMNode>();
    xmlUnlinkNode(child->m_node);
    // xmlFreeDoc no longer reaches the removed subtree, so the set must own it. The handle stays
    // usable and can be inserted again.
    m_document->loose.insert(child->m_node);
    ++m_document->generation;
    return child;
}

// An index out of range gives an empty handle and no exception; selectSingleNode counts on that
// for an empty list.
AUptrCOM<IXMLDOMNode> IXMLDOMNodeList::item(long index) const {
    if (index < 0 || index >= length()) return AUptrCOM<IXMLDOMNode>();
    return m_items[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------------------
// Documents

IXMLDOMDocument::IXMLDOMDocument(std::shared_ptr<xmldom::DocumentData> document)
    : IXMLDOMNode(document, reinterpret_cast<xmlNodePtr>(document->doc)) {}

AUptrCOM<IXMLDOMDocument> IXMLDOMDocument::Create() {
    InitLibrary();
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    if (!doc) return AUptrCOM<IXMLDOMDocument>();
    return AUptrCOM<IXMLDOMDocument>(new IXMLDOMDocument(std::make_shared<DocumentData>(doc)));
}

// Takes over the parsed tree. Null, from an unreadable or malformed source, leaves the present
// content in place, so a failed load loses nothing.
bool IXMLDOMDocument::Adopt(_xmlDoc* parsed) {
    if (!parsed) return false;
    // Handles to nodes of the old content keep it alive on their own.
    m_document = std::make_shared<DocumentData>(parsed);
    // This object is a node handle too, and its base part has to move to the new tree along with
    // m_document.
    m_node = reinterpret_cast<xmlNodePtr>(parsed);
    return true;
}

bool IXMLDOMDocument::load(const CString& file) {
    std::string bytes;
    if (!ReadFile(file.str(), bytes)) return false;
    return Adopt(Parse(bytes));
}

bool IXMLDOMDocument::loadXML(const CString& text) { return Adopt(Parse(text.str())); }

// The bytes are complete before the file is touched, so a serialising error leaves it alone.
bool IXMLDOMDocument::save(const CString& file) const {
    std::string bytes;
    return xmldom::SerializeDocument(*this, bytes) && xmldom::WriteFileSafely(file, bytes);
}

AUptrCOM<IXMLDOMNode> IXMLDOMDocument::createElement(const CString& name) {
    if (!xmldom::IsXmlName(name.str())) return AUptrCOM<IXMLDOMNode>();
    xmlDocPtr doc = m_document->doc;
    if (!IsAscii(name.str()) && doc->encoding) {
        // A name the encoding lacks would come out as a character reference,
        // which is no name at all: the file would not parse again.
        xmlNodePtr probe = xmlNewDocText(doc, XmlChars(name));
        std::string bytes;
        // In an ISO-8859-1 document U+00E9 comes out as the single byte E9 and passes, while
        // U+03A9 comes out as &#937; and is refused. A valid name holds no '&' of its own, so
        // finding one proves a reference.
        const bool ok = probe && Serialize(doc, probe, bytes) && bytes.find('&') == std::string::npos;
        // The probe was never put in the loose set, so nobody else frees it.
        if (probe) xmlFreeNode(probe);
        if (!ok) return AUptrCOM<IXMLDOMNode>();
    }
    xmlNodePtr node = xmlNewDocNode(doc, nullptr, XmlChars(name), nullptr);
    if (!node) return AUptrCOM<IXMLDOMNode>();
    // Owned by the set until insertBefore links it; a node that is never inserted is freed with
    // the document.
    m_document->loose.insert(node);
    return Wrap(node);
}

// Stores the text as it reads. Markup characters such as '<' are escaped when the tree is written,
// so callers must not escape them first.
AUptrCOM<IXMLDOMNode> IXMLDOMDocument::createTextNode(const CString& text) {
    const std::string content = ToXmlText(text.str());
    xmlNodePtr node = xmlNewDocTextLen(m_document->doc, reinterpret_cast<const xmlChar*>(content.data()),
                                       static_cast<int>(content.size()));
    if (!node) return AUptrCOM<IXMLDOMNode>();
    m_document->loose.insert(node);
    return Wrap(node);
}

AUptrCOM<IXMLDOMNode> IXMLDOMDocument::documentElement() const { return Wrap(xmlDocGetRootElement(m_document->doc)); }

AUptrCOM<IXMLDOMNodeList> IXMLDOMDocument::selectNodes(const CString& path) const {
    xmlXPathContextPtr context = xmlXPathNewContext(m_document->doc);
    // An empty pointer means failure, whether of the context, the path or an expression such as
    // count(//a) that yields no node set. A path that matches nothing gives a list of length 0.
    if (!context) return AUptrCOM<IXMLDOMNodeList>();
    context->error = IgnoreXPathError;
    xmlXPathObjectPtr result = xmlXPathEvalExpression(XmlChars(path), context);
    AUptrCOM<IXMLDOMNodeList> list;
    if (result && result->type == XPATH_NODESET) {
        std::vector<AUptrCOM<IXMLDOMNode>> items;
        // libxml2 may leave the set null when nothing matched.
        if (result->nodesetval)
            for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
                xmlNodePtr node = result->nodesetval->nodeTab[i];
                if (IsTreeNodeType(node->type)) items.push_back(Wrap(node));
            }
        list = MakeAUptr<IXMLDOMNodeList>(std::move(items));
    }
    // Frees the result set but not the tree nodes it lists, so the handles made above stay good.
    if (result) xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
    return list;
}

AUptrCOM<IXMLDOMNode> IXMLDOMDocument::selectSingleNode(const CString& path) const {
    AUptrCOM<IXMLDOMNodeList> list = selectNodes(path);
    return list ? list->item(0) : AUptrCOM<IXMLDOMNode>();
}

CString IXMLDOMDocument::encoding() const {
    return m_document->doc->encoding ? CString(Chars(m_document->doc->encoding)) : CString();
}

// To see whether a tree is still the same, compare serial and generation together: loading gives a
// new serial but starts the generation at 0 again.
std::uint64_t IXMLDOMDocument::serial() const { return m_document->serial; }
std::uint64_t IXMLDOMDocument::generation() const { return m_document->generation; }

// ---------------------------------------------------------------------------
// Serialising and writing files

namespace xmldom {

// Null gives an empty string. Each wchar_t is taken as one code point, so surrogates are not
// joined in pairs; each becomes U+FFFD.
CString WideToUtf8(const wchar_t* text) {
    std::string out;
    for (; text && *text; ++text) {
        const std::uint32_t c = static_cast<std::uint32_t>(*text);
        AppendUtf8(out, c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF) ? c : 0xFFFD);
    }
    return CString(out);
}

bool SerializeDocument(const IXMLDOMDocument& document, std::string& bytes) {
    return Serialize(document.GetXmlNode()->doc, nullptr, bytes);
}

bool SerializeSiblings(const IXMLDOMDocument& document, const IXMLDOMNode& first, std::string& bytes) {
    return Serialize(document.GetXmlNode()->doc, first.GetXmlNode(), bytes);
}

// The leading :: reaches the helper outside this namespace; without it the function would call
// itself without end.
std::string ToXmlText(const std::string& text) { return ::ToXmlText(text); }

size_t DecodeUtf8(const std::string& text, size_t i, std::uint32_t& c) { return ::DecodeUtf8(text, i, c); }

// Judges the encoding only: control characters that XML forbids still pass.
bool IsValidUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        std::uint32_t c = 0;
        const size_t length = ::DecodeUtf8(text, i, c);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

// Usual name rules apply: "a1" passes, "1a" and the empty string do not.
bool IsXmlName(const std::string& name) {
    // libxml2's check alone lets bytes that are no UTF-8 through.
    return !name.empty() && IsValidUtf8(name) && xmlValidateName(reinterpret_cast<const xmlChar*>(name.c_str()), 0) == 0;
}

int ParseOptions() { return kParseOptions; }

FileStamp StampOf(const struct stat& st) { return ::StampOf(st); }

bool IsReadOnly(const struct stat& st) { return ::IsReadOnly(st); }

bool WriteAll(int fd, const char* data, size_t size) { return ::WriteAll(fd, data, size); }
bool PWriteAll(int fd, const char* data, size_t size, off_t offset) { return ::PWriteAll(fd, data, size, offset); }
bool PReadAll(int fd, char* data, size_t size, off_t offset) { return ::PReadAll(fd, data, size, offset); }

std::string Reason(int error) { return std::strerror(error); }

// ---------------------------------------------------------------------------
// Temporary files of whole saves

namespace {

// The temporary file being written, removed when SIGINT or SIGTERM ends the
// process meanwhile (the handler then passes the signal on as it was set).
char g_temporary[PATH_MAX + 1];
// Entry i belongs to kCleanedSignals[i]; the handler and the guard both rely on the two arrays
// having the same order.
struct sigaction g_previous[2];
const int kCleanedSignals[2] = {SIGINT, SIGTERM};

void RemoveTemporaryAndPassOn(int signal) {
    // The interrupted code may be about to read errno, and unlink can change it.
    const int saved = errno;
    if (g_temporary[0]) ::unlink(g_temporary);
    g_temporary[0] = '\0';
    for (int i = 0; i < 2; ++i)
        if (kCleanedSignals[i] == signal) {
            ::sigaction(signal, &g_previous[i], nullptr);
            // Delivered again once this handler returns, to the previous
            // handler or the default action.
            ::raise(signal);
        }
    errno = saved;
}

class TemporaryGuard {
public:
    explicit TemporaryGuard(const std::string& path) {
        // A longer path would not fit the buffer with its terminator. The save then goes on
        // without clean-up on a signal.
        if (path.size() > PATH_MAX) return;
        // Stored before the handlers go in, so a signal that reaches them finds the whole name.
        std::memcpy(g_temporary, path.c_str(), path.size() + 1);
        struct sigaction action {};
        action.sa_handler = RemoveTemporaryAndPassOn;
        sigemptyset(&action.sa_mask);
        for (int i = 0; i < 2; ++i) {
            struct sigaction previous {};
            ::sigaction(kCleanedSignals[i], nullptr, &previous);
            m_installed[i] = previous.sa_handler != SIG_IGN;  // an ignored signal stays ignored
            if (m_installed[i]) {
                // Saved before the handler is installed, because the handler puts this setting
                // back as soon as it runs.
                g_previous[i] = previous;
                ::sigaction(kCleanedSignals[i], &action, nullptr);
            }
        }
    }
    // Puts back only what this guard installed. A signal arriving after the rename is harmless:
    // the temporary name is gone and unlink simply fails.
    ~TemporaryGuard() {
        for (int i = 0; i < 2; ++i)
            if (m_installed[i]) ::sigaction(kCleanedSignals[i], &g_previous[i], nullptr);
        g_temporary[0] = '\0';
    }
    TemporaryGuard(const TemporaryGuard&) = delete;
    TemporaryGuard& operator=(const TemporaryGuard&) = delete;

private:
    bool m_installed[2] = {false, false};
};

// Shared by ReplaceFile and RemoveStaleTemporaries, so that the clean-up finds exactly the names
// that saves create.
std::string TemporaryPrefix(const std::string& base) { return "." + base + "."; }

}  // namespace

// realpath fails for a file that does not exist yet, and the name then comes back as given.
std::string TargetOf(const CString& file) {
    std::string target = file.str();
    // Replace what a link points to, not the link.
    if (char* real = ::realpath(target.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    return target;
}

// Gives `temporary` the name `target` unless a file has it; false with
// `existed` when one does.
bool PlaceIfAbsent(const std::string& temporary, const std::string& target, bool& existed) {
    existed = false;
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without the flag: a hard link fails on a name taken.
        if (::link(temporary.c_str(), target.c_str()) == 0) {
            ::unlink(temporary.c_str());
            return true;
        }
    }
    existed = errno == EEXIST;
    return false;
}

bool ReplaceFile(const CString& file, const std::function<bool(int fd)>& fill, const ReplaceOptions& options,
                 ReplaceResult& result) {
    result = ReplaceResult();
    if (file.IsEmpty()) {
        result.reason = "no file name";
        return false;
    }
    std::string target = file.str();
    struct stat old;
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && options.onlyIfAbsent) {
        result.existed = true;
        result.reason = Reason(EEXIST);
        return false;
    }
    if (exists) {
        if (!S_ISREG(old.st_mode)) {
            result.reason = "not a regular file";
            return false;
        }
        if (IsReadOnly(old) || ::access(target.c_str(), W_OK) != 0) {
            result.reason = Reason(EACCES);
            return false;
        }
        target = TargetOf(file);
    }
    const std::filesystem::path path(target);
    const std::string folder = path.has_parent_path() ? path.parent_path().string() : std::string(".");
    const std::string base = path.filename().string();
    // The final permissions from the start: a private log never has a
    // readable copy beside it, not even for a moment.
    const mode_t mode = (exists ? old.st_mode : options.modeIfNew) & 07777;

    static std::atomic<unsigned> counter{0};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = folder + "/" + TemporaryPrefix(base) + std::to_string(::getpid()) + "." +
                    std::to_string(++counter) + ".tmp";
        fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0777);
        if (fd < 0 && errno != EEXIST) {
            result.reason = Reason(errno);
            return false;
        }
    }
    if (fd < 0) {
        result.reason = Reason(EEXIST);
        return false;
    }
    TemporaryGuard guard(temporary);

    errno = 0;
    bool ok = fill(fd);
    if (ok && exists) {
        // The new file takes the old one's owner and permissions.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        }
    }
    // (A new file keeps what open gave it: the mode asked for, less the umask.)
    ok = ok && (!exists || ::fchmod(fd, mode) == 0);
    ok = ok && ::fsync(fd) == 0;
    // Locked before anyone can open it under the file's name.
    ok = ok && (!options.keepLocked || ::flock(fd, LOCK_EX | LOCK_NB) == 0);
    struct stat now;
    ok = ok && ::fstat(fd, &now) == 0;
    if (ok && options.onlyIfAbsent)
        ok = PlaceIfAbsent(temporary, target, result.existed);
    else
        ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        result.reason = Reason(result.existed ? EEXIST : errno ? errno : EIO);
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    result.stamp = StampOf(now);
    if (options.keepLocked)
        result.fd = fd;
    else
        ::close(fd);
    return true;
}

bool WriteFileSafely(const CString& file, const std::string& bytes, FileStamp* written) {
    ReplaceResult result;
    const bool ok = ReplaceFile(
        file, [&](int fd) { return WriteAll(fd, bytes.data(), bytes.size()); }, ReplaceOptions(), result);
    // `written` may be null when the caller does not need the stamp, and is left alone on failure.
    if (ok && written) *written = result.stamp;
    return ok;
}

void RemoveStaleTemporaries(const CString& file) {
    const std::filesystem::path path(TargetOf(file));
    const std::string folder = path.has_parent_path() ? path.parent_path().string() : std::string(".");
    const std::string prefix = TemporaryPrefix(path.filename().string());
    std::error_code error;
    // With the error code a folder that cannot be opened gives an empty loop and no exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // The 4 is the length of ".tmp"; at least one character must lie between prefix and
        // suffix.
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 4, 4, ".tmp") != 0)
            continue;
        // ".<name>.<pid>.<n>.tmp" of a process that is gone.
        const std::string rest = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        const size_t dot = rest.find('.');
        // From ".log.xml.4321.3.tmp" the rest is "4321.3" and the process id 4321. A rest with
        // letters in it belongs to some other file and is left alone.
        if (dot == std::string::npos || dot == 0 || rest.find_first_not_of("0123456789.") != std::string::npos)
            continue;
        const long pid = std::strtol(rest.substr(0, dot).c_str(), nullptr, 10);
        // This process's own temporaries may belong to a save that is still running.
        if (pid <= 0 || pid == ::getpid()) continue;
        // Signal 0 is not delivered, it only asks whether the process exists. Any error but ESRCH,
        // such as EPERM for another user's process, means it may be alive, so the file stays.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        struct stat st;
        // lstat does not follow links, so a link of that name is kept, as is a file of another
        // user.
        if (::lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            ::unlink(entry.path().c_str());
    }
}

}  // namespace xmldom

