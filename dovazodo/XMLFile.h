// An XML file treated as a table: every element at the item path is a
// record, every child element of it that holds only text is a field. The
// file is held open (CXMLLogFile), not loaded: records are appended in place
// and read by streaming through the file; only changes elsewhere than at the
// end of the root load the document for the time of the change.
#pragma once

#include "XmlAdapter.h"
#include "XmlDom.h"
#include "XmlLogFile.h"

#include <functional>
#include <memory>


class CXMLFile {
public:
    // The fields a record must contain (name and value, exactly); none
    // matches every record.
    class QueryCondition {
    public:
        QueryCondition();
        // The condition record, shared: callers add fields to it.
        AUptr<CRecord> GetRecord() const { return m_record; }
        bool IsMatch(const AUptr<CRecord>& record) const;

    private:
        AUptr<CRecord> m_record;
    };

    CXMLFile();
    // Copies share the document.
    CXMLFile(const CXMLFile& other);
    CXMLFile& operator=(const CXMLFile& other);
    ~CXMLFile() = default;

    bool Open(const CString& file, CXMLAdapter::MODE mode);
    // Open in MODE_OPEN for a caller that streams every record once
    // (ForEachRecord fails on a file that does not parse): the file is not
    // read through first, so it is read once, not twice.
    bool OpenToRead(const CString& file);
    bool IsOpened() const;
    // The template under `file`; with `onlyIfAbsent` only when no file has
    // the name (one made meanwhile by another process is taken as it is).
    // With `lockedFd` the new file is locked before it takes the name and
    // left open in *lockedFd (-1 when another process made it), so that no
    // other process can take it between its making and its writer's lock.
    bool CreateNewFile(const CString& file, bool onlyIfAbsent = false, int* lockedFd = nullptr);
    bool SetItemPath(const CString& path);
    bool AppendRecord(AUptr<CRecord> record);
    AUptr<CRecordSet> Query(const QueryCondition& condition,
                            CArray<AUptrCOM<IXMLDOMNode>, AUptrCOM<IXMLDOMNode>>& nodes) const;
    AUptr<CRecordSet> Query(const QueryCondition& condition) const;
    AUptr<CRecordSet> Query(const CString& fieldName, const CString& value) const;
    int Remove(const QueryCondition& condition);
    int Remove(const CString& fieldName, const CString& value);

    // Every record at the item path in file order, with the line it starts
    // on, streamed (the file is not loaded); stops when `each` returns false.
    // With `boundAtEnd`, records appended after the file was opened are not
    // seen. False when the file does not parse.
    bool ForEachRecord(const std::function<bool(AUptr<CRecord>, long line)>& each, bool boundAtEnd = false) const;
    // The same, with each record's fields as texts (no record objects).
    bool ForEachFieldList(const FieldTextCallback& each) const;
    // Why the last operation failed (the file, and the system's reason).
    CString GetLastError() const { return m_lastError; }

private:
    // The open log file behind this adapter; checkWhole reads it through first.
    bool OpenLog(const CString& file, bool checkWhole, CXMLLogFile::Access access, int lockedFd = -1);
    AUptrCOM<IXMLDOMDocument> OpenExistFile(const CString& file);
    AUptrCOM<IXMLDOMNode> selectSingleNode(const CString& path) const;
    AUptrCOM<IXMLDOMNodeList> selectNodes(const CString& path) const;
    AUptrCOM<IXMLDOMNode> CreateNodebyPath(const CString& path);
    AUptrCOM<IXMLDOMNode> AppendNode(AUptrCOM<IXMLDOMNode> parent, const CString& name, const CString& text);
    void AddWhiteSpaceToNode(AUptrCOM<IXMLDOMNode> node, const wchar_t* text);
    bool IsDocumentParentofSingleText(AUptrCOM<IXMLDOMNode> node) const;
    AUptr<CRecord> RecordOf(AUptrCOM<IXMLDOMNode> item, const CString& itemName) const;
    IXMLDOMNode* GetLastNode(AUptrCOM<IXMLDOMNodeList> list);
    CString GetItemName() const;
    CString GetParentPath() const;

    bool IsPlainPath(const CString& path) const;
    bool LoadDocument();
    bool SaveDocument();

    CString m_fileName;
    CString m_itemPath;
    CXMLAdapter::MODE m_mode;
    // The open file, shared by copies (and by every CXMLFile of the process
    // on the same file).
    std::shared_ptr<CXMLLogFile> m_log;
    // Loaded only while a change that is not an append at the end runs.
    AUptrCOM<IXMLDOMDocument> m_document;
    mutable CString m_lastError;
    // What each append needs of the item path, worked out when it is set.
    bool m_plainItemPath = false;
    CString m_itemName;
    CString m_parentPath;
};
