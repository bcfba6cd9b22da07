#include "XMLFile.h"

#include <sys/stat.h>

#include <vector>

namespace {

// The file a new command log starts from (no line feed after the last line).
const char* const kTemplate =
    "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n"
    "<CommandLogFile>\n"
    "<Author>author</Author>\n"
    "</CommandLogFile>";

bool FileExists(const CString& file) {
    struct stat st;
    return ::stat(file.GetString(), &st) == 0;
}

// Takes out every child of `parent` after `last` (all when `last` is empty):
// what a failed change added.
void RemoveChildrenAfter(const AUptrCOM<IXMLDOMNode>& parent, const AUptrCOM<IXMLDOMNode>& last) {
    for (;;) {
        AUptrCOM<IXMLDOMNode> child = parent->lastChild();
        if (!child || (last && child->IsSameNode(*last))) return;
        if (!parent->removeChild(child)) return;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// QueryCondition

CXMLFile::QueryCondition::QueryCondition() : m_record(MakeAUptr<CRecord>("dummy")) {}

bool CXMLFile::QueryCondition::IsMatch(const AUptr<CRecord>& record) const { return record->Include(m_record); }

// ---------------------------------------------------------------------------
// CXMLFile

CXMLFile::CXMLFile() : m_mode(CXMLAdapter::MODE_OPEN) {}

CXMLFile::CXMLFile(const CXMLFile& other)
    : m_fileName(other.m_fileName), m_itemPath(other.m_itemPath), m_mode(other.m_mode), m_document(other.m_document) {}

CXMLFile& CXMLFile::operator=(const CXMLFile& other) {
    if (this != &other) {
        m_fileName = other.m_fileName;
        m_itemPath = other.m_itemPath;
        m_mode = other.m_mode;
        m_document = other.m_document;
        m_disk.Forget();
    }
    return *this;
}

bool CXMLFile::Open(const CString& file, CXMLAdapter::MODE mode) {
    m_mode = mode;
    m_fileName = file;
    switch (mode) {
    case CXMLAdapter::MODE_OPEN:
        if (!FileExists(file)) return false;
        break;
    case CXMLAdapter::MODE_CREATE:
        // The template replaces the old file in one step, so a failure
        // leaves the old file as it was.
        if (!CreateNewFile(file)) return false;
        break;
    case CXMLAdapter::MODE_APPEND:
        if (!FileExists(file) && !CreateNewFile(file)) return false;
        break;
    default:
        break;
    }
    m_document = OpenExistFile(file);
    m_disk.Forget();
    return IsOpened();
}

bool CXMLFile::IsOpened() const { return static_cast<bool>(m_document); }

bool CXMLFile::CreateNewFile(const CString& file) {
    AUptrCOM<IXMLDOMDocument> document = IXMLDOMDocument::Create();
    if (!document || !document->loadXML(kTemplate)) return false;
    return document->save(file);
}

bool CXMLFile::SetItemPath(const CString& path) {
    if (!IsOpened()) return false;
    m_itemPath = path;
    return true;
}

AUptrCOM<IXMLDOMDocument> CXMLFile::OpenExistFile(const CString& file) {
    AUptrCOM<IXMLDOMDocument> document = IXMLDOMDocument::Create();
    if (!document || !document->load(file)) return AUptrCOM<IXMLDOMDocument>();
    return document;
}

AUptrCOM<IXMLDOMNode> CXMLFile::selectSingleNode(const CString& path) const {
    if (!m_document) return AUptrCOM<IXMLDOMNode>();
    return m_document->selectSingleNode(path);
}

AUptrCOM<IXMLDOMNodeList> CXMLFile::selectNodes(const CString& path) const {
    if (!m_document) return AUptrCOM<IXMLDOMNodeList>();
    return m_document->selectNodes(path);
}

AUptrCOM<IXMLDOMNode> CXMLFile::CreateNodebyPath(const CString& path) {
    if (AUptrCOM<IXMLDOMNode> found = selectSingleNode(path)) return found;
    const int slash = path.ReverseFind('/');
    const CString parentPath = slash < 0 ? CString() : path.Left(slash);
    const CString name = path.Mid(slash + 1);
    if (parentPath.IsEmpty()) return AUptrCOM<IXMLDOMNode>();
    AUptrCOM<IXMLDOMNode> parent = CreateNodebyPath(parentPath);
    if (!parent) return AUptrCOM<IXMLDOMNode>();
    AUptrCOM<IXMLDOMNode> lastBefore = parent->lastChild();
    AUptrCOM<IXMLDOMNode> node = AppendNode(parent, name, "");
    if (!node || !m_disk.SaveWhole(*m_document, m_fileName)) {
        // Memory stays as the file is.
        RemoveChildrenAfter(parent, lastBefore);
        return AUptrCOM<IXMLDOMNode>();
    }
    return node;
}

AUptrCOM<IXMLDOMNode> CXMLFile::AppendNode(AUptrCOM<IXMLDOMNode> parent, const CString& name, const CString& text) {
    AUptrCOM<IXMLDOMNode> element = m_document->createElement(name);
    if (!element || parent->nodeType() != IXMLDOMNode::NODE_ELEMENT) return AUptrCOM<IXMLDOMNode>();
    AddWhiteSpaceToNode(parent, L"\n");
    AUptrCOM<IXMLDOMNode> appended = parent->appendChild(element);
    if (!appended) return AUptrCOM<IXMLDOMNode>();
    if (!text.IsEmpty() && !appended->put_text(text)) return AUptrCOM<IXMLDOMNode>();
    return appended;
}

void CXMLFile::AddWhiteSpaceToNode(AUptrCOM<IXMLDOMNode> node, const wchar_t* text) {
    if (AUptrCOM<IXMLDOMNode> white = m_document->createTextNode(xmldom::WideToUtf8(text))) node->appendChild(white);
}

bool CXMLFile::IsDocumentParentofSingleText(AUptrCOM<IXMLDOMNode> node) const {
    if (!node || node->nodeType() != IXMLDOMNode::NODE_ELEMENT) return false;
    AUptrCOM<IXMLDOMNode> first = node->firstChild();
    AUptrCOM<IXMLDOMNode> last = node->lastChild();
    return first && first->IsSameNode(*last) && first->nodeType() == IXMLDOMNode::NODE_TEXT;
}

IXMLDOMNode* CXMLFile::GetLastNode(AUptrCOM<IXMLDOMNodeList> list) {
    if (!list || list->length() == 0) return nullptr;
    return list->item(list->length() - 1).get();
}

CString CXMLFile::GetItemName() const {
    const int slash = m_itemPath.ReverseFind('/');
    return slash < 0 ? m_itemPath : m_itemPath.Mid(slash + 1);
}

CString CXMLFile::GetParentPath() const {
    const int slash = m_itemPath.ReverseFind('/');
    return slash < 0 ? CString() : m_itemPath.Left(slash);
}

bool CXMLFile::AppendRecord(AUptr<CRecord> record) {
    if (!m_document || !record) return false;
    if (!CreateNodebyPath(GetParentPath())) return false;
    AUptrCOM<IXMLDOMNodeList> parents = selectNodes(GetParentPath());
    IXMLDOMNode* lastParent = GetLastNode(parents);
    if (!lastParent) return false;
    AUptrCOM<IXMLDOMNode> last = MakeAUptr<IXMLDOMNode>(*lastParent);

    AUptrCOM<IXMLDOMNode> lastBefore = last->lastChild();
    const std::uint64_t generationBefore = m_document->generation();
    AUptrCOM<IXMLDOMNode> item = AppendNode(last, GetItemName(), "");
    bool ok = static_cast<bool>(item);
    for (int i = 0; ok && i < record->GetFieldColums(); ++i)
        ok = static_cast<bool>(AppendNode(item, record->GetFieldName(i), record->GetFieldValue(i)));
    if (ok) {
        AddWhiteSpaceToNode(item, L"\n");
        ok = m_disk.SaveAppended(*m_document, m_fileName, *last, lastBefore, generationBefore);
    }
    if (!ok) {
        // A record that did not reach the file is not kept in memory either.
        RemoveChildrenAfter(last, lastBefore);
        return false;
    }
    return true;
}

AUptr<CRecordSet> CXMLFile::Query(const QueryCondition& condition,
                                  CArray<AUptrCOM<IXMLDOMNode>, AUptrCOM<IXMLDOMNode>>& nodes) const {
    nodes.RemoveAll();
    AUptrCOM<IXMLDOMNodeList> items = selectNodes(m_itemPath);
    if (!items) return AUptr<CRecordSet>();
    AUptr<CRecordSet> result = MakeAUptr<CRecordSet>();
    const CString itemName = GetItemName();
    for (long i = 0; i < items->length(); ++i) {
        AUptrCOM<IXMLDOMNode> item = items->item(i);
        AUptr<CRecord> record = MakeAUptr<CRecord>(itemName);
        AUptrCOM<IXMLDOMNodeList> children = item->childNodes();
        for (long k = 0; k < children->length(); ++k) {
            AUptrCOM<IXMLDOMNode> child = children->item(k);
            if (IsDocumentParentofSingleText(child)) record->AddField(child->nodeName(), child->text());
        }
        if (condition.IsMatch(record)) {
            result->AddRecord(record);
            nodes.Add(item);
        }
    }
    return result->GetRecordSize() > 0 ? result : AUptr<CRecordSet>();
}

AUptr<CRecordSet> CXMLFile::Query(const QueryCondition& condition) const {
    CArray<AUptrCOM<IXMLDOMNode>, AUptrCOM<IXMLDOMNode>> nodes;
    return Query(condition, nodes);
}

AUptr<CRecordSet> CXMLFile::Query(const CString& fieldName, const CString& value) const {
    QueryCondition condition;
    if (!fieldName.IsEmpty()) condition.GetRecord()->AddField(fieldName, value);
    return Query(condition);
}

int CXMLFile::Remove(const QueryCondition& condition) {
    CArray<AUptrCOM<IXMLDOMNode>, AUptrCOM<IXMLDOMNode>> nodes;
    if (!Query(condition, nodes)) return 0;
    AUptrCOM<IXMLDOMNode> parent = selectSingleNode(GetParentPath());
    if (!parent) return 0;

    struct Removed {
        AUptrCOM<IXMLDOMNode> node;
        AUptrCOM<IXMLDOMNode> next;
    };
    std::vector<Removed> removed;
    for (const AUptrCOM<IXMLDOMNode>& node : nodes) {
        AUptrCOM<IXMLDOMNode> next = node->nextSibling();
        if (parent->removeChild(node)) removed.push_back({node, next});
    }
    if (!removed.empty() && !m_disk.SaveWhole(*m_document, m_fileName)) {
        // Put everything back where it was: nothing was removed.
        for (auto it = removed.rbegin(); it != removed.rend(); ++it) parent->insertBefore(it->node, it->next);
        return 0;
    }
    return nodes.GetSize();
}

int CXMLFile::Remove(const CString& fieldName, const CString& value) {
    QueryCondition condition;
    if (!fieldName.IsEmpty()) condition.GetRecord()->AddField(fieldName, value);
    return Remove(condition);
}
