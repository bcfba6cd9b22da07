// A small XML DOM over libxml2, shaped after the platform DOM that the
// command log storage was written against: documents, nodes and node lists
// held in shared handles, absolute-path selection through XPath, and files
// parsed and saved in the encoding that their declaration names.
//
// Text crosses as UTF-8 (the process code page) in both directions. Files are
// parsed without network access, without loading external DTDs and without
// substituting entities, so a file cannot make the parser read other files or
// expand entity bombs.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AUptr.h"
#include "afxstr.h"

struct _xmlNode;
struct _xmlDoc;

// Shared holder of a DOM object: copies share it, the last release frees it.
template <class T>
using AUptrCOM = AUptr<T>;

namespace xmldom {
struct DocumentData;
}

class IXMLDOMNodeList;

// A node of a loaded document. A node handle keeps its document alive.
class IXMLDOMNode {
public:
    // The DOM's node type numbers (libxml2 uses the same).
    enum NodeType {
        NODE_ELEMENT = 1,
        NODE_ATTRIBUTE = 2,
        NODE_TEXT = 3,
        NODE_CDATA_SECTION = 4,
        NODE_ENTITY_REFERENCE = 5,
        NODE_PROCESSING_INSTRUCTION = 7,
        NODE_COMMENT = 8,
        NODE_DOCUMENT = 9,
    };

    IXMLDOMNode(std::shared_ptr<xmldom::DocumentData> document, _xmlNode* node);
    virtual ~IXMLDOMNode() = default;
    IXMLDOMNode(const IXMLDOMNode&) = default;
    IXMLDOMNode& operator=(const IXMLDOMNode&) = default;

    int nodeType() const;
    // The element's qualified name; "#text", "#comment"... for other nodes.
    CString nodeName() const;
    // All text below the node, concatenated.
    CString text() const;
    // Replaces the children of an element by one text node.
    bool put_text(const CString& text);

    AUptrCOM<IXMLDOMNode> parentNode() const;
    AUptrCOM<IXMLDOMNode> firstChild() const;
    AUptrCOM<IXMLDOMNode> lastChild() const;
    AUptrCOM<IXMLDOMNode> nextSibling() const;
    AUptrCOM<IXMLDOMNodeList> childNodes() const;

    // Tree changes. Only elements take children, and only a node of the
    // same document that has no parent can be inserted. Adjacent text nodes
    // are kept apart, as the platform DOM does. Each returns the node it
    // moved, or an empty handle when it refused.
    AUptrCOM<IXMLDOMNode> appendChild(AUptrCOM<IXMLDOMNode> child);
    AUptrCOM<IXMLDOMNode> insertBefore(AUptrCOM<IXMLDOMNode> child, AUptrCOM<IXMLDOMNode> reference);
    AUptrCOM<IXMLDOMNode> removeChild(AUptrCOM<IXMLDOMNode> child);

    bool IsSameNode(const IXMLDOMNode& other) const { return m_node == other.m_node; }
    _xmlNode* GetXmlNode() const { return m_node; }

protected:
    AUptrCOM<IXMLDOMNode> Wrap(_xmlNode* node) const;

    std::shared_ptr<xmldom::DocumentData> m_document;
    _xmlNode* m_node;
};

class IXMLDOMNodeList {
public:
    explicit IXMLDOMNodeList(std::vector<AUptrCOM<IXMLDOMNode>> items) : m_items(std::move(items)) {}

    long length() const { return static_cast<long>(m_items.size()); }
    // The node at `index`, or an empty handle outside 0 .. length-1.
    AUptrCOM<IXMLDOMNode> item(long index) const;

private:
    std::vector<AUptrCOM<IXMLDOMNode>> m_items;
};

class IXMLDOMDocument : public IXMLDOMNode {
public:
    // A new document without content.
    static AUptrCOM<IXMLDOMDocument> Create();

    // Parse a file, or a text taken as a file's bytes; on failure the
    // document keeps what it had.
    bool load(const CString& file);
    bool loadXML(const CString& text);
    // Writes the whole document to `file` in its declared encoding, through
    // a temporary file beside it that is renamed over it.
    bool save(const CString& file) const;

    // A new element without parent; empty when `name` is not an XML name
    // or cannot be written in the document's encoding.
    AUptrCOM<IXMLDOMNode> createElement(const CString& name);
    // A new text node. Bytes that are not UTF-8, and characters that XML
    // cannot hold (control characters), become U+FFFD.
    AUptrCOM<IXMLDOMNode> createTextNode(const CString& text);

    AUptrCOM<IXMLDOMNode> documentElement() const;
    // XPath selection; empty when the expression fails.
    AUptrCOM<IXMLDOMNode> selectSingleNode(const CString& path) const;
    AUptrCOM<IXMLDOMNodeList> selectNodes(const CString& path) const;

    // The encoding named by the declaration, empty when none.
    CString encoding() const;
    // Changes with every change of the tree; a different document never
    // shares a (serial, generation) pair with this one.
    std::uint64_t serial() const;
    std::uint64_t generation() const;

private:
    explicit IXMLDOMDocument(std::shared_ptr<xmldom::DocumentData> document);
    bool Adopt(_xmlDoc* parsed);
};

namespace xmldom {

// Wide text (as the platform DOM's literals are written) as UTF-8.
CString WideToUtf8(const wchar_t* text);

// The document, or the nodes from `first` to the last of its siblings, as
// bytes in the document's encoding; characters that the encoding lacks are
// written as character references.
bool SerializeDocument(const IXMLDOMDocument& document, std::string& bytes);
bool SerializeSiblings(const IXMLDOMDocument& document, const IXMLDOMNode& first, std::string& bytes);

// Identity and state of a file as the file system reports it.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t mtimeSeconds = 0;
    long mtimeNanoseconds = 0;
    bool operator==(const FileStamp& o) const {
        return device == o.device && inode == o.inode && size == o.size && mtimeSeconds == o.mtimeSeconds &&
               mtimeNanoseconds == o.mtimeNanoseconds;
    }
    bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

// Text as a text node can hold it: bytes that are not UTF-8 and characters
// that XML 1.0 forbids become U+FFFD.
std::string ToXmlText(const std::string& text);
bool IsValidUtf8(const std::string& text);
// The length of the UTF-8 character at `i` (its code point in `c`); 0 when
// the bytes there are not one.
size_t DecodeUtf8(const std::string& text, size_t i, std::uint32_t& c);
// A UTF-8 XML name (not yet checked against a file's encoding).
bool IsXmlName(const std::string& name);
// The parser options of every document read here.
int ParseOptions();

FileStamp StampOf(const struct stat& st);
// No write permission bit at all; checked by hand because a privileged
// process would write such a file anyway.
bool IsReadOnly(const struct stat& st);
// Whole transfers: short and interrupted calls go on.
bool WriteAll(int fd, const char* data, size_t size);
bool PWriteAll(int fd, const char* data, size_t size, off_t offset);
bool PReadAll(int fd, char* data, size_t size, off_t offset);
// The system's text for an errno value.
std::string Reason(int error);

// Where a link points (the file itself when it is none or does not exist).
std::string TargetOf(const CString& file);

struct ReplaceOptions {
    // Permissions of a file that does not exist yet (the umask applies); an
    // existing file's owner and permissions are always kept.
    mode_t modeIfNew = 0666;
    // Leave the new file open and locked (flock) in the result: it is locked
    // before it takes the file's name.
    bool keepLocked = false;
    // Only when no file has the name: the new file takes it without
    // replacing one that another process made meanwhile (`existed` then).
    bool onlyIfAbsent = false;
};
struct ReplaceResult {
    FileStamp stamp;
    int fd = -1;
    std::string reason;  // why it failed
    bool existed = false;
};

// Replaces `file` in one step: `fill` writes the new content into a
// temporary file beside it (".<name>.<pid>.<n>.tmp", created with the final
// permissions), which is flushed and renamed over the old one; on any
// failure the old file is untouched and the temporary removed, also when
// SIGINT or SIGTERM ends the process meanwhile. A file without any write
// permission bit is refused, like a read-only file.
bool ReplaceFile(const CString& file, const std::function<bool(int fd)>& fill, const ReplaceOptions& options,
                 ReplaceResult& result);
bool WriteFileSafely(const CString& file, const std::string& bytes, FileStamp* written = nullptr);

// Removes the temporary files that processes no longer running left beside
// `file` (a kill between creating and renaming one).
void RemoveStaleTemporaries(const CString& file);

}  // namespace xmldom
