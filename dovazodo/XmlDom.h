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

#include <cstdint>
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

// Replaces `file` by `bytes`: writes a temporary file in the same folder and
// renames it over the old one, which stays untouched on any failure. A file
// without any write permission bit is refused, like a read-only file.
bool WriteFileSafely(const CString& file, const std::string& bytes, FileStamp* written = nullptr);

}  // namespace xmldom

// What a document's last save put into its file, so that elements appended
// at the end of the root element can be written in place instead of
// rewriting the whole file: the new elements' bytes go over the root's end
// tag, followed by the end tag again. Whenever the file is not what the last
// save here left (size, modification time, identity, end bytes), or the
// document changed in another way since, or its layout or encoding is not
// the simple one, the whole document is saved instead.
class XMLDiskImage {
public:
    // Saves the whole document and remembers what was written.
    bool SaveWhole(const IXMLDOMDocument& document, const CString& file);
    // Saves a document in which, since generation `generationBefore`, only
    // the children of `parent` after `lastBefore` (all of them when empty)
    // were added.
    bool SaveAppended(const IXMLDOMDocument& document, const CString& file, const IXMLDOMNode& parent,
                      const AUptrCOM<IXMLDOMNode>& lastBefore, std::uint64_t generationBefore);
    void Forget() { m_valid = false; }

private:
    enum class InPlace { Written, Failed, NotPossible };
    InPlace TryInPlace(const IXMLDOMDocument& document, const CString& file, const IXMLDOMNode& parent,
                       const AUptrCOM<IXMLDOMNode>& lastBefore, std::uint64_t generationBefore);
    void Remember(const IXMLDOMDocument& document, const CString& file, const std::string& bytes,
                  const xmldom::FileStamp& stamp);

    bool m_valid = false;
    CString m_file;
    std::uint64_t m_serial = 0;
    std::uint64_t m_generation = 0;
    xmldom::FileStamp m_stamp;
    std::int64_t m_tailOffset = 0;  // where the root's end tag starts
    std::string m_tail;             // the bytes from there to the end
};
