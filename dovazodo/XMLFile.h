// An XML document loaded from a file and treated as a table: every element
// at the item path is a record, every child element of it that holds only
// text is a field.
#pragma once

#include "XmlAdapter.h"
#include "XmlDom.h"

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
    bool IsOpened() const;
    bool CreateNewFile(const CString& file);
    bool SetItemPath(const CString& path);
    bool AppendRecord(AUptr<CRecord> record);
    AUptr<CRecordSet> Query(const QueryCondition& condition,
                            CArray<AUptrCOM<IXMLDOMNode>, AUptrCOM<IXMLDOMNode>>& nodes) const;
    AUptr<CRecordSet> Query(const QueryCondition& condition) const;
    AUptr<CRecordSet> Query(const CString& fieldName, const CString& value) const;
    int Remove(const QueryCondition& condition);
    int Remove(const CString& fieldName, const CString& value);

private:
    AUptrCOM<IXMLDOMDocument> OpenExistFile(const CString& file);
    AUptrCOM<IXMLDOMNode> selectSingleNode(const CString& path) const;
    AUptrCOM<IXMLDOMNodeList> selectNodes(const CString& path) const;
    AUptrCOM<IXMLDOMNode> CreateNodebyPath(const CString& path);
    AUptrCOM<IXMLDOMNode> AppendNode(AUptrCOM<IXMLDOMNode> parent, const CString& name, const CString& text);
    void AddWhiteSpaceToNode(AUptrCOM<IXMLDOMNode> node, const wchar_t* text);
    bool IsDocumentParentofSingleText(AUptrCOM<IXMLDOMNode> node) const;
    IXMLDOMNode* GetLastNode(AUptrCOM<IXMLDOMNodeList> list);
    CString GetItemName() const;
    CString GetParentPath() const;

    CString m_fileName;
    CString m_itemPath;
    CXMLAdapter::MODE m_mode;
    AUptrCOM<IXMLDOMDocument> m_document;
    // What this object last wrote to the file; not shared by copies.
    XMLDiskImage m_disk;
};
