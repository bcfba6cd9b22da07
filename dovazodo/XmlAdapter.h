// Records of named text fields, and the adapter through which a command log
// file is read and written as tables of such records.
#pragma once

#include <functional>
#include <string>

#include "AUptr.h"
#include "afxstr.h"
#include "afxtempl.h"

class CXMLFile;

// A field as a reader found it, without a CField of its own: for callers
// that go through every record of a file once.
struct CFieldText {
    std::string name;
    std::string text;
};
// The fields of one record, in order, and the line it starts on; the texts
// are valid during the call only. Returns false to stop.
using FieldTextCallback = std::function<bool(const CFieldText* fields, size_t count, long line)>;

// One named value, held as text in the pair encodings ("%d", "%f",
// "true"/"false").
class CField {
public:
    CField(const CString& name = CString());
    CField(const CString& name, const CString& value);
    CField(const CString& name, CString&& value);
    // A literal value is text, not a boolean.
    CField(const CString& name, const char* value);
    CField(const CString& name, float value);
    CField(const CString& name, int value);
    CField(const CString& name, bool value);
    CField(const CField& other) = default;
    CField& operator=(const CField& other) = default;
    ~CField() = default;

    // The stored texts themselves (no copy per read).
    const CString& GetName() const;
    const CString& GetValue() const;
    // Decode the value into the argument (leniently, as the pair lists do)
    // and return the value text.
    CString GetValue(int& value);
    CString GetValue(float& value);
    CString GetValue(bool& value);

    void SetValue(const CString& value);
    void SetValue(const char* value);
    void SetValue(float value);
    void SetValue(int value);
    void SetValue(bool value);

    bool operator==(const CField& other) const;

private:
    friend class CRecord;
    CString m_name;
    CString m_value;
};

// A named, ordered list of fields; names may repeat.
class CRecord {
public:
    CRecord(const CString& name = "dummy");
    ~CRecord() = default;

    void AddField(const CString& name, const CString& value);
    void AddField(const CString& name, CString&& value);
    void AddField(const CString& name, const char* value);
    void AddField(const CString& name, float value);
    void AddField(const CString& name, int value);
    void AddField(const CString& name, bool value);
    void AddField(AUptr<CField> field);
    // Room for `count` fields in all (a record built field by field).
    void Reserve(int count);

    // Index accessors raise CInvalidArgException outside 0 .. count-1.
    AUptr<CField> RemoveField(int index);
    AUptr<CField> GetField(const CString& name);
    AUptr<CField> GetField(int index);
    // The field itself, for a reader that goes through every field (no
    // handle copied per field).
    const CField& FieldAt(int index) const { return *m_fields.GetAt(index); }
    int FieldCount() const { return m_fields.GetSize(); }
    // For a caller that fills one record again and again (a log writes one
    // per command): the value text of field `index`, named `name`, to be
    // written over (it keeps its room); the field is added when `index` is
    // the number of fields and made anew when anything else holds it.
    // KeepFields(count) then drops the fields past the first `count`.
    CString& FieldValueToFill(int index, const CString& name);
    void KeepFields(int count);
    CString GetFieldValue(const CString& name);
    CString GetFieldValue(int index);
    CString GetFieldName(int index);
    bool SetFieldValue(const CString& name, const CString& value);
    bool SetFieldValue(int index, const CString& value);

    int Find(const AUptr<CField>& field) const;
    bool Include(const AUptr<CRecord>& other) const;
    int GetFieldColums();
    CString GetRecordName() const;

private:
    CString m_name;
    CArray<AUptr<CField>, AUptr<CField>> m_fields;
};

class CRecordSet {
public:
    CRecordSet() = default;
    ~CRecordSet() = default;

    void AddRecord(AUptr<CRecord> record);
    AUptr<CRecord> RemoveRecord(int index);
    AUptr<CRecord> GetRecord(int index);
    int GetRecordSize();

private:
    CArray<AUptr<CRecord>, AUptr<CRecord>> m_records;
};

// One command log file seen as tables of records. Opens its file on the
// first UseTable and keeps the document loaded; every append saves at once.
class CXMLAdapter {
public:
    enum MODE { MODE_OPEN = 1, MODE_CREATE = 2, MODE_APPEND = 4 };
    enum TABLE { TABLE_ROOT = 0, TABLE_COMMAND = 1 };

    CXMLAdapter(MODE mode = MODE_OPEN, const CString& file = CString());
    virtual ~CXMLAdapter();
    CXMLAdapter(const CXMLAdapter&) = delete;
    CXMLAdapter& operator=(const CXMLAdapter&) = delete;

    bool UseTable(TABLE table);
    // UseTable for a caller that reads every record of the table once
    // through ForEachRecord: a file in MODE_OPEN is not read through when it
    // is opened (ForEachRecord fails on one that does not parse), so it is
    // read once, not twice. In the other modes the same as UseTable.
    bool UseTableToRead(TABLE table);
    bool AppendRecord(AUptr<CRecord> record);
    bool AppendRecordSet(AUptr<CRecordSet> records);
    AUptr<CRecordSet> Query(const CString& fieldName, const CString& value);
    // Deletes the file; the loaded document stays as it is.
    void Clear();
    CString GetFileName() const;
    // Why the last open, append or query failed: the file and the system's
    // reason (empty when nothing failed).
    CString GetLastError() const;
    // Every record of the current table in file order with the line it
    // starts on, streamed without loading the file; stops when `each`
    // returns false. With `boundAtEnd`, records appended to the file after
    // it was opened are not seen. False when the file does not parse.
    bool ForEachRecord(const std::function<bool(AUptr<CRecord>, long line)>& each, bool boundAtEnd = false);
    // The same, with each record's fields as texts (no record objects).
    bool ForEachFieldList(const FieldTextCallback& each);

protected:
    // Table to item path, filled by the first adapter.
    static CMap<int, int, CString, CString> TablePaths;

private:
    bool OpenFile();
    bool SelectTable(TABLE table, bool toRead);

    CXMLFile* m_file;
    CXMLFile* m_tableFile;
    CString m_fileName;
    MODE m_mode;
};
