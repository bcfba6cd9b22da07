/*
 * Reads and changes the records of an XML command log: Open or OpenToRead attaches a shared
 * CXMLLogFile, SetItemPath chooses the element that stands for a record, and then records can be
 * appended, queried or removed. Work takes one of two routes. With a plain path the log streams
 * records or appends in place; otherwise the document is loaded as a tree, searched by path and,
 * after a change, saved whole. m_document holds that tree only while one change is under way, and
 * m_lastError receives the reason for most failures.
 */
#include "XMLFile.h"

#include <sys/stat.h>

#include "XmlLogFile.h"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

// The file a new command log starts from (no line feed after the last line).
const char* const kTemplate =
    "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n"
    "<CommandLogFile>\n"
    "<Author>author</Author>\n"
    "</CommandLogFile>";

// Any failure of stat counts as absent, not just a missing file; a directory counts as present.
bool FileExists(const CString& file) {
    struct stat st;
    return ::stat(file.GetString(), &st) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// QueryCondition

CXMLFile::QueryCondition::QueryCondition() : m_record(MakeAUptr<CRecord>("dummy")) {}

// The record under test must include the condition's record, not the other way round.
bool CXMLFile::QueryCondition::IsMatch(const AUptr<CRecord>& record) const { return record->Include(m_record); }

// ---------------------------------------------------------------------------
// CXMLFile

CXMLFile::CXMLFile() : m_mode(CXMLAdapter::MODE_OPEN) {}

// The copy shares the open log with the original. The document is left out because each change
// loads its own, and the last error is not taken over either.
CXMLFile::CXMLFile(const CXMLFile& other)
    : m_fileName(other.m_fileName),
      m_itemPath(other.m_itemPath),
      m_mode(other.m_mode),
      m_log(other.m_log),
      m_plainItemPath(other.m_plainItemPath),
      m_itemName(other.m_itemName),
      m_parentPath(other.m_parentPath) {}

CXMLFile& CXMLFile::operator=(const CXMLFile& other) {
    // Without this test, assigning an object to itself would drop its document.
    if (this != &other) {
        m_fileName = other.m_fileName;
        m_itemPath = other.m_itemPath;
        m_mode = other.m_mode;
        m_log = other.m_log;
        m_plainItemPath = other.m_plainItemPath;
        m_itemName = other.m_itemName;
        m_parentPath = other.m_parentPath;
        // A tree loaded from the previous log must not be saved into the new one.
        m_document = AUptrCOM<IXMLDOMDocument>();
    }
    return *this;
}

bool CXMLFile::Open(const CString& file, CXMLAdapter::MODE mode) {
    m_mode = mode;
    m_fileName = file;
    CString error;
    // CreateNewFile puts the descriptor here and OpenLog passes it on, so the lock is carried over
    // from creation to use. It stays -1 when the file was already there.
    int created = -1;  // a file made here, already locked
    switch (mode) {
    case CXMLAdapter::MODE_OPEN:
        if (!FileExists(file)) {
            m_lastError = file + ": " + CString(xmldom::Reason(ENOENT));
            return false;
        }
        break;
    case CXMLAdapter::MODE_CREATE:
        // Not over a log that another process is writing. The template
        // replaces the old file in one step, so a failure leaves it as it was.
        if (CXMLLogFile::IsHeldElsewhere(file, error)) {
            m_lastError = file + ": " + error;
            return false;
        }
        // Announced only after the check above has passed and before the file is replaced.
        CXMLLogFile::WillReplaceHere(file);
        if (!CreateNewFile(file, false, &created)) return false;
        break;
    case CXMLAdapter::MODE_APPEND:
        // Made only when no file has the name, in one step: of two sessions
        // starting at once, the second opens the first one's log.
        if (!FileExists(file) && !CreateNewFile(file, true, &created)) return false;
        break;
    default:
        break;
    }
    // Only MODE_OPEN asks for read access; the other modes open the log for writing. The
    // whole-file check is requested here, whereas OpenToRead goes without it.
    return OpenLog(file, true, mode == CXMLAdapter::MODE_OPEN ? CXMLLogFile::Access::Read : CXMLLogFile::Access::Write,
                   created);
}

bool CXMLFile::OpenToRead(const CString& file) {
    m_mode = CXMLAdapter::MODE_OPEN;
    m_fileName = file;
    if (!FileExists(file)) {
        m_lastError = file + ": " + CString(xmldom::Reason(ENOENT));
        return false;
    }
    return OpenLog(file, false, CXMLLogFile::Access::Read);
}

bool CXMLFile::OpenLog(const CString& file, bool checkWhole, CXMLLogFile::Access access, int lockedFd) {
    CString error;
    // The members change only after the log has opened, so a failure here leaves the earlier m_log
    // in place.
    std::shared_ptr<CXMLLogFile> log = CXMLLogFile::Open(file, error, checkWhole, access, lockedFd);
    if (!log) {
        m_lastError = file + ": " + error;
        return false;
    }
    m_log = log;
    // A tree from the previously attached log no longer applies.
    m_document = AUptrCOM<IXMLDOMDocument>();
    return true;
}

bool CXMLFile::IsOpened() const { return static_cast<bool>(m_log); }

// Writes the template to a file through ReplaceFile. With onlyIfAbsent, true can also mean that
// another process made the file first; *lockedFd is then -1 and the caller opens that file in the
// ordinary way. A non-null lockedFd asks for the new file to stay locked and receives its
// descriptor.
bool CXMLFile::CreateNewFile(const CString& file, bool onlyIfAbsent, int* lockedFd) {
    AUptrCOM<IXMLDOMDocument> document = IXMLDOMDocument::Create();
    std::string bytes;
    if (!document || !document->loadXML(kTemplate) || !xmldom::SerializeDocument(*document, bytes)) return false;
    xmldom::ReplaceResult result;
    xmldom::ReplaceOptions options;
    options.onlyIfAbsent = onlyIfAbsent;
    options.keepLocked = lockedFd != nullptr;
    // Reset first, so that each return without a file made here leaves -1.
    if (lockedFd) *lockedFd = -1;
    if (xmldom::ReplaceFile(
            file, [&](int fd) { return xmldom::WriteAll(fd, bytes.data(), bytes.size()); }, options, result)) {
        if (lockedFd) *lockedFd = result.fd;
        return true;
    }
    if (result.existed) return true;  // another process made it first
    m_lastError = file + ": " + CString(result.reason);
    return false;
}

bool CXMLFile::SetItemPath(const CString& path) {
    if (!IsOpened()) return false;
    // The flag, name and parent below are derived from the path alone, so an unchanged path needs
    // no new work.
    if (path == m_itemPath && !path.IsEmpty()) return true;  // every Log selects its table again
    m_itemPath = path;
    // These three are kept for AppendRecord: "/a/b/c" is plain, with the name "c" and the parent
    // "/a/b". m_itemPath must be set first, because GetItemName and GetParentPath read it.
    m_plainItemPath = IsPlainPath(path);
    m_itemName = GetItemName();
    m_parentPath = GetParentPath();
    return true;
}

// Parses the file directly, without the attached log; empty when it cannot be loaded.
AUptrCOM<IXMLDOMDocument> CXMLFile::OpenExistFile(const CString& file) {
    AUptrCOM<IXMLDOMDocument> document = IXMLDOMDocument::Create();
    if (!document || !document->load(file)) return AUptrCOM<IXMLDOMDocument>();
    return document;
}

// Replaces m_document with the tree the log supplies, or empties it on failure. The caller must
// let go of the tree when its change is done.
bool CXMLFile::LoadDocument() {
    CString error;
    m_document = m_log ? m_log->LoadDocument(error) : AUptrCOM<IXMLDOMDocument>();
    if (!m_document) m_lastError = m_fileName + ": " + error;
    return static_cast<bool>(m_document);
}

// Needs an open log and a loaded document, as both are used without a test; callers come here only
// after LoadDocument has succeeded.
bool CXMLFile::SaveDocument() {
    CString error;
    if (m_log->SaveWhole(*m_document, error)) return true;
    m_lastError = m_fileName + ": " + error;
    return false;
}

// Gives an empty result while no change has a document loaded, as does selectNodes.
AUptrCOM<IXMLDOMNode> CXMLFile::selectSingleNode(const CString& path) const {
    if (!m_document) return AUptrCOM<IXMLDOMNode>();
    return m_document->selectSingleNode(path);
}

AUptrCOM<IXMLDOMNodeList> CXMLFile::selectNodes(const CString& path) const {
    if (!m_document) return AUptrCOM<IXMLDOMNodeList>();
    return m_document->selectNodes(path);
}

// Finds the node or makes it together with its missing ancestors. For "/Root/A/B" with only Root
// present, the calls go back to "/Root", then append A to it and B to A. The root itself is never
// made: the parent path of "/Root" is empty, which ends the recursion with an empty result.
AUptrCOM<IXMLDOMNode> CXMLFile::CreateNodebyPath(const CString& path) {
    if (AUptrCOM<IXMLDOMNode> found = selectSingleNode(path)) return found;
    const int slash = path.ReverseFind('/');
    const CString parentPath = slash < 0 ? CString() : path.Left(slash);
    const CString name = path.Mid(slash + 1);
    if (parentPath.IsEmpty()) return AUptrCOM<IXMLDOMNode>();
    AUptrCOM<IXMLDOMNode> parent = CreateNodebyPath(parentPath);
    if (!parent) return AUptrCOM<IXMLDOMNode>();
    // Saved with the record that needs it.
    return AppendNode(parent, name, "");
}

AUptrCOM<IXMLDOMNode> CXMLFile::AppendNode(AUptrCOM<IXMLDOMNode> parent, const CString& name, const CString& text) {
    AUptrCOM<IXMLDOMNode> element = m_document->createElement(name);
    // Tested before the parent is touched. A later failure can leave a line feed or an element in
    // the tree, but the callers then return without saving.
    if (!element || parent->nodeType() != IXMLDOMNode::NODE_ELEMENT) return AUptrCOM<IXMLDOMNode>();
    AddWhiteSpaceToNode(parent, L"\n");
    AUptrCOM<IXMLDOMNode> appended = parent->appendChild(element);
    if (!appended) return AUptrCOM<IXMLDOMNode>();
    // An empty text adds no text node, so RecordOf later leaves such a field out of the record.
    if (!text.IsEmpty() && !appended->put_text(text)) return AUptrCOM<IXMLDOMNode>();
    return appended;
}

void CXMLFile::AddWhiteSpaceToNode(AUptrCOM<IXMLDOMNode> node, const wchar_t* text) {
    // The white space is only layout, so failing to create it is not reported.
    if (AUptrCOM<IXMLDOMNode> white = m_document->createTextNode(xmldom::WideToUtf8(text))) node->appendChild(white);
}

// The record an item node holds: one field per child with a single text.
AUptr<CRecord> CXMLFile::RecordOf(AUptrCOM<IXMLDOMNode> item, const CString& itemName) const {
    AUptr<CRecord> record = MakeAUptr<CRecord>(itemName);
    AUptrCOM<IXMLDOMNodeList> children = item->childNodes();
    for (long k = 0; k < children->length(); ++k) {
        AUptrCOM<IXMLDOMNode> child = children->item(k);
        // This also filters out the line feeds between fields, which are child nodes as well.
        if (IsDocumentParentofSingleText(child)) record->AddField(child->nodeName(), child->text());
    }
    return record;
}

// True when the first and last child are the same node and it is text: <a>x</a> passes, while <a/>
// and <a>x<b/></a> do not.
bool CXMLFile::IsDocumentParentofSingleText(AUptrCOM<IXMLDOMNode> node) const {
    if (!node || node->nodeType() != IXMLDOMNode::NODE_ELEMENT) return false;
    AUptrCOM<IXMLDOMNode> first = node->firstChild();
    AUptrCOM<IXMLDOMNode> last = node->lastChild();
    return first && first->IsSameNode(*last) && first->nodeType() == IXMLDOMNode::NODE_TEXT;
}

// The pointer does not own the node, so the list must outlive its use; null for a missing or empty
// list.
IXMLDOMNode* CXMLFile::GetLastNode(AUptrCOM<IXMLDOMNodeList> list) {
    if (!list || list->length() == 0) return nullptr;
    return list->item(list->length() - 1).get();
}

// The part after the last slash, or the whole path when it has none.
CString CXMLFile::GetItemName() const {
    const int slash = m_itemPath.ReverseFind('/');
    return slash < 0 ? m_itemPath : m_itemPath.Mid(slash + 1);
}

// Empty for a path without a slash and for one with a single leading slash, such as "/a".
CString CXMLFile::GetParentPath() const {
    const int slash = m_itemPath.ReverseFind('/');
    return slash < 0 ? CString() : m_itemPath.Left(slash);
}

// "/a/b/c": what the streaming reader can follow without XPath.
bool CXMLFile::IsPlainPath(const CString& path) const {
    const std::string text = path.str();
    if (text.size() < 2 || text[0] != '/') return false;
    // Start may equal the size, so a trailing slash is seen as an empty last name: for "/a/" the
    // second pass tests "", which is no XML name. "//a" fails in the same way on its first pass.
    for (size_t start = 1; start <= text.size();) {
        const size_t slash = std::min(text.find('/', start), text.size());
        const std::string name = text.substr(start, slash - start);
        // A colon is allowed in XML names but marks a namespace prefix, so such a path is left to
        // the document route.
        if (!xmldom::IsXmlName(name) || name.find(':') != std::string::npos) return false;
        start = slash + 1;
    }
    return true;
}

// Appends in place when the path is plain and the log can do so for the parent; otherwise loads
// the document, makes the parent if needed, adds the record and saves the whole file. False means
// that the record was not written.
bool CXMLFile::AppendRecord(AUptr<CRecord> record) {
    if (!m_log || !record) return false;
    CString error;
    if (!m_log->EnsureLoaded(error)) {
        m_lastError = m_fileName + ": " + error;
        return false;
    }
    if (m_plainItemPath && m_log->AppendsInPlace(m_parentPath)) {
        if (m_log->AppendRecord(*record, m_itemName, error)) return true;
        m_lastError = m_fileName + ": " + error;
        return false;
    }

    // Anywhere else than at the end of the root: through the document.
    if (!LoadDocument()) return false;
    // Empties m_document on each way out, so a half-built record cannot reach a later save.
    struct Release {
        AUptrCOM<IXMLDOMDocument>& document;
        ~Release() { document = AUptrCOM<IXMLDOMDocument>(); }
    } release{m_document};
    // Set ahead of the steps it describes, so that the early returns below report it. It is not
    // cleared on success and counts only after a false result.
    m_lastError = m_fileName + ": the record's place cannot be found or made";
    if (!CreateNodebyPath(GetParentPath())) return false;
    AUptrCOM<IXMLDOMNodeList> parents = selectNodes(GetParentPath());  // holds the node GetLastNode returns
    // Several nodes can match the parent path; the record goes into the last of them.
    IXMLDOMNode* lastParent = GetLastNode(parents);
    if (!lastParent) return false;
    AUptrCOM<IXMLDOMNode> last = MakeAUptr<IXMLDOMNode>(*lastParent);
    m_lastError = m_fileName + ": a field name is not an XML name the file's encoding can write";
    AUptrCOM<IXMLDOMNode> item = AppendNode(last, GetItemName(), "");
    if (!item) return false;
    for (int i = 0; i < record->GetFieldColums(); ++i)
        if (!AppendNode(item, record->GetFieldName(i), record->GetFieldValue(i))) return false;
    // Each field starts on a new line through AppendNode; this one puts the item's closing tag on
    // its own line.
    AddWhiteSpaceToNode(item, L"\n");
    return SaveDocument();
}

// Always goes through a document of its own, leaving m_document alone. Each match adds its record
// and its node together, so the two lists run in step. No match and a failed load both give an
// empty result.
AUptr<CRecordSet> CXMLFile::Query(const QueryCondition& condition,
                                  CArray<AUptrCOM<IXMLDOMNode>, AUptrCOM<IXMLDOMNode>>& nodes) const {
    nodes.RemoveAll();
    CString error;
    // The nodes keep their document alive.
    AUptrCOM<IXMLDOMDocument> document = m_log ? m_log->LoadDocument(error) : AUptrCOM<IXMLDOMDocument>();
    if (!document) return AUptr<CRecordSet>();
    AUptrCOM<IXMLDOMNodeList> items = document->selectNodes(m_itemPath);
    if (!items) return AUptr<CRecordSet>();
    AUptr<CRecordSet> result = MakeAUptr<CRecordSet>();
    const CString itemName = GetItemName();
    for (long i = 0; i < items->length(); ++i) {
        AUptrCOM<IXMLDOMNode> item = items->item(i);
        AUptr<CRecord> record = RecordOf(item, itemName);
        if (condition.IsMatch(record)) {
            result->AddRecord(record);
            nodes.Add(item);
        }
    }
    return result->GetRecordSize() > 0 ? result : AUptr<CRecordSet>();
}

AUptr<CRecordSet> CXMLFile::Query(const QueryCondition& condition) const {
    // Paths that need XPath take the document route, and so does a missing log, which yields an
    // empty result there.
    if (!m_log || !IsPlainPath(m_itemPath)) {
        CArray<AUptrCOM<IXMLDOMNode>, AUptrCOM<IXMLDOMNode>> nodes;
        return Query(condition, nodes);
    }
    AUptr<CRecordSet> result = MakeAUptr<CRecordSet>();
    const bool read = ForEachRecord([&](AUptr<CRecord> record, long) {
        if (condition.IsMatch(record)) result->AddRecord(record);
        return true;
    });
    // If reading fails part of the way, the matches found so far are dropped rather than returned
    // as a complete answer.
    return read && result->GetRecordSize() > 0 ? result : AUptr<CRecordSet>();
}

// Streams the records at the item path to the callback. False without a new reason means that no
// log is open; a failed read also records its error.
bool CXMLFile::ForEachRecord(const std::function<bool(AUptr<CRecord>, long line)>& each, bool boundAtEnd) const {
    if (!m_log) return false;
    CString error;
    if (m_log->ReadRecords(m_itemPath, each, error, boundAtEnd)) return true;
    m_lastError = m_fileName + ": " + error;
    return false;
}

bool CXMLFile::ForEachFieldList(const FieldTextCallback& each) const {
    if (!m_log) return false;
    CString error;
    if (m_log->ReadFields(m_itemPath, each, error)) return true;
    m_lastError = m_fileName + ": " + error;
    return false;
}

AUptr<CRecordSet> CXMLFile::Query(const CString& fieldName, const CString& value) const {
    QueryCondition condition;
    // An empty field name adds nothing to the condition, and value is then ignored.
    if (!fieldName.IsEmpty()) condition.GetRecord()->AddField(fieldName, value);
    return Query(condition);
}

// Returns the number of matching records, and 0 also when the log cannot be loaded or saved.
int CXMLFile::Remove(const QueryCondition& condition) {
    if (!m_log || !LoadDocument()) return 0;
    struct Release {
        AUptrCOM<IXMLDOMDocument>& document;
        ~Release() { document = AUptrCOM<IXMLDOMDocument>(); }
    } release{m_document};
    AUptrCOM<IXMLDOMNodeList> items = selectNodes(m_itemPath);
    AUptrCOM<IXMLDOMNode> parent = selectSingleNode(GetParentPath());
    if (!items || !parent) return 0;
    int matched = 0;
    bool removed = false;
    const CString itemName = GetItemName();
    // The index moves on after a removal too, which counts on items staying a fixed list while the
    // tree changes.
    for (long i = 0; i < items->length(); ++i) {
        AUptrCOM<IXMLDOMNode> item = items->item(i);
        AUptr<CRecord> record = RecordOf(item, itemName);
        if (!condition.IsMatch(record)) continue;
        ++matched;
        if (parent->removeChild(item)) removed = true;
    }
    // Nothing is removed unless the file says so.
    if (removed && !SaveDocument()) return 0;
    return matched;
}

int CXMLFile::Remove(const CString& fieldName, const CString& value) {
    QueryCondition condition;
    if (!fieldName.IsEmpty()) condition.GetRecord()->AddField(fieldName, value);
    return Remove(condition);
}
