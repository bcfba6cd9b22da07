/*
 * Holds log records as named text fields and passes them between callers and one log file. Typed
 * values become text as they enter a field and are decoded only on request, so comparing and
 * searching work on text alone. Records and sets keep shared handles, so a field or record changed
 * through one holder changes for the others. The adapter owns a single CXMLFile: choosing a table
 * opens it if needed and sets its item path, and appends, queries and streamed reads then go to
 * it. Until a table has been chosen, those calls fail without reaching the file.
 */
#include "XmlAdapter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "AfxFunctions.h"
#include "DebugAssert.h"
#include "XMLFile.h"
#include "utlstring.h"

// ---------------------------------------------------------------------------
// CField

CField::CField(const CString& name) : m_name(name) {}
CField::CField(const CString& name, const CString& value) : m_name(name), m_value(value) {}
CField::CField(const CString& name, CString&& value) : m_name(name), m_value(std::move(value)) {}
CField::CField(const CString& name, const char* value) : m_name(name), m_value(value) {}
CField::CField(const CString& name, float value) : m_name(name), m_value(utl::FormatFloat(value)) {}
CField::CField(const CString& name, int value) : m_name(name), m_value(utl::FormatInt(value)) {}
CField::CField(const CString& name, bool value) : m_name(name), m_value(utl::FormatBool(value)) {}

const CString& CField::GetName() const { return m_name; }
const CString& CField::GetValue() const { return m_value; }

// The stored text comes back unchanged, whatever number the decoding made of it.
CString CField::GetValue(int& value) {
    value = utl::ParseIntLenient(m_value);
    return m_value;
}

CString CField::GetValue(float& value) {
    value = utl::ParseFloatLenient(m_value);
    return m_value;
}

CString CField::GetValue(bool& value) {
    value = utl::ParseBool(m_value);
    return m_value;
}

void CField::SetValue(const CString& value) { m_value = value; }
void CField::SetValue(const char* value) { m_value = value; }
void CField::SetValue(float value) { m_value = utl::FormatFloat(value); }
void CField::SetValue(int value) { m_value = utl::FormatInt(value); }
void CField::SetValue(bool value) { m_value = utl::FormatBool(value); }

// Compares texts, not numbers: a float 1 is held as "1.000000" and an int 1 as "1", so these two
// fields differ.
bool CField::operator==(const CField& other) const { return m_name == other.m_name && m_value == other.m_value; }

// ---------------------------------------------------------------------------
// CRecord

CRecord::CRecord(const CString& name) : m_name(name) {}

void CRecord::AddField(const CString& name, const CString& value) { m_fields.Add(MakeAUptr<CField>(name, value)); }
void CRecord::AddField(const CString& name, CString&& value) {
    m_fields.Add(MakeAUptr<CField>(name, std::move(value)));
}
void CRecord::AddField(const CString& name, const char* value) { m_fields.Add(MakeAUptr<CField>(name, value)); }
void CRecord::AddField(const CString& name, float value) { m_fields.Add(MakeAUptr<CField>(name, value)); }
void CRecord::AddField(const CString& name, int value) { m_fields.Add(MakeAUptr<CField>(name, value)); }
void CRecord::AddField(const CString& name, bool value) { m_fields.Add(MakeAUptr<CField>(name, value)); }

void CRecord::Reserve(int count) { m_fields.Reserve(count); }

// Fill from index 0 upwards: with 2 fields, index 2 adds a third, while a larger index has no
// field to return. The old text is still in the returned value, so the caller must overwrite it.
CString& CRecord::FieldValueToFill(int index, const CString& name) {
    if (index == m_fields.GetSize()) m_fields.Add(MakeAUptr<CField>(name));
    AUptr<CField>& field = m_fields.ElementAt(index);
    // Someone else still holds this field, so a new one takes its place here and the other holder
    // keeps the old text.
    if (field.use_count() > 1) field = MakeAUptr<CField>(name);
    if (field->m_name != name) field->m_name = name;
    return field->m_value;
}

// A record of 5 fields refilled with 3 needs KeepFields(3), or fields 3 and 4 would remain from
// the previous fill. A larger count adds nothing.
void CRecord::KeepFields(int count) {
    if (count < m_fields.GetSize()) m_fields.SetSize(count);
}

void CRecord::AddField(AUptr<CField> field) {
    ASSERT(field);
    m_fields.Add(field);
}

AUptr<CField> CRecord::RemoveField(int index) {
    // The handle is taken first, so the field outlives its removal from the array.
    AUptr<CField> field = m_fields.GetAt(index);
    m_fields.RemoveAt(index);
    return field;
}

// The first field of that name wins; later ones with the same name can be reached only by index.
// Null when there is none.
AUptr<CField> CRecord::GetField(const CString& name) {
    for (const AUptr<CField>& field : m_fields)
        if (field->GetName() == name) return field;
    return AUptr<CField>();
}

AUptr<CField> CRecord::GetField(int index) { return m_fields.GetAt(index); }

// A missing field and an empty one both give an empty text; use GetField to tell them apart.
CString CRecord::GetFieldValue(const CString& name) {
    AUptr<CField> field = GetField(name);
    return field ? field->GetValue() : CString();
}

CString CRecord::GetFieldValue(int index) { return m_fields.GetAt(index)->GetValue(); }
CString CRecord::GetFieldName(int index) { return m_fields.GetAt(index)->GetName(); }

bool CRecord::SetFieldValue(const CString& name, const CString& value) {
    AUptr<CField> field = GetField(name);
    if (!field) return false;
    field->SetValue(value);
    return true;
}

// An index out of range is reported by false here, before GetAt is reached.
bool CRecord::SetFieldValue(int index, const CString& value) {
    if (index < 0 || index >= m_fields.GetSize()) return false;
    m_fields.GetAt(index)->SetValue(value);
    return true;
}

int CRecord::Find(const AUptr<CField>& field) const {
    ASSERT(field);
    for (int i = 0; i < m_fields.GetSize(); ++i)
        if (*m_fields.GetAt(i) == *field) return i;
    return -1;
}

// Order and extra fields do not matter, and an empty `other` is included in every record. Repeats
// are not counted: a single a=1 here satisfies two a=1 fields in `other`.
bool CRecord::Include(const AUptr<CRecord>& other) const {
    ASSERT(other);
    for (const AUptr<CField>& field : other->m_fields)
        if (Find(field) < 0) return false;
    return true;
}

int CRecord::GetFieldColums() { return m_fields.GetSize(); }
CString CRecord::GetRecordName() const { return m_name; }

// ---------------------------------------------------------------------------
// CRecordSet

void CRecordSet::AddRecord(AUptr<CRecord> record) { m_records.Add(record); }

AUptr<CRecord> CRecordSet::RemoveRecord(int index) {
    AUptr<CRecord> record = m_records.GetAt(index);
    m_records.RemoveAt(index);
    return record;
}

AUptr<CRecord> CRecordSet::GetRecord(int index) { return m_records.GetAt(index); }
int CRecordSet::GetRecordSize() { return m_records.GetSize(); }

// ---------------------------------------------------------------------------
// CXMLAdapter

CMap<int, int, CString, CString> CXMLAdapter::TablePaths;

CXMLAdapter::CXMLAdapter(MODE mode, const CString& file)
    : m_file(new CXMLFile), m_tableFile(nullptr), m_fileName(file), m_mode(mode) {
    // The map is shared by all adapters, so only the first one finds it empty and fills it.
    if (TablePaths.IsEmpty()) {
        TablePaths.SetAt(TABLE_ROOT, "/CommandLogFile");
        TablePaths.SetAt(TABLE_COMMAND, "/CommandLogFile/Command");
    }
}

// m_tableFile is either null or the same object as m_file, so one delete is enough.
CXMLAdapter::~CXMLAdapter() { delete m_file; }

CString CXMLAdapter::GetFileName() const {
    if (!m_fileName.IsEmpty()) return m_fileName;
    return AfxFunctions::GetAppPathName() + "CommandFile" + ".xml";
}

bool CXMLAdapter::OpenFile() { return m_file->Open(GetFileName(), m_mode); }

bool CXMLAdapter::UseTable(TABLE table) { return SelectTable(table, false); }

bool CXMLAdapter::UseTableToRead(TABLE table) { return SelectTable(table, true); }

bool CXMLAdapter::SelectTable(TABLE table, bool toRead) {
    // (Looked up in place: every logged command selects its table.)
    const CString* path = TablePaths.PLookup(static_cast<int>(table));
    if (!path) return false;
    // Only the first selection opens the file; later ones just change the item path. The unchecked
    // open needs both a reading caller and MODE_OPEN.
    if (!m_file->IsOpened() && !(toRead && m_mode == MODE_OPEN ? m_file->OpenToRead(GetFileName()) : OpenFile()))
        return false;
    m_tableFile = m_file;
    return m_file->SetItemPath(*path);
}

bool CXMLAdapter::AppendRecord(AUptr<CRecord> record) {
    if (!m_tableFile) return false;
    return m_tableFile->AppendRecord(record);
}

bool CXMLAdapter::AppendRecordSet(AUptr<CRecordSet> records) {
    ASSERT(records);
    // The whole set is checked before the first append, so that a null record is noticed before
    // part of the set is written.
    for (int i = 0; i < records->GetRecordSize(); ++i) ASSERT(records->GetRecord(i));
    // Stops at the first failure: if record 2 fails, records 0 and 1 are not taken back.
    for (int i = 0; i < records->GetRecordSize(); ++i)
        if (!AppendRecord(records->GetRecord(i))) return false;
    return true;
}

AUptr<CRecordSet> CXMLAdapter::Query(const CString& fieldName, const CString& value) {
    // A null set means that no table was chosen, and GetLastError gains no reason from it.
    if (!m_tableFile) return AUptr<CRecordSet>();
    return m_tableFile->Query(fieldName, value);
}

CString CXMLAdapter::GetLastError() const { return m_file->GetLastError(); }

bool CXMLAdapter::ForEachRecord(const std::function<bool(AUptr<CRecord>, long line)>& each, bool boundAtEnd) {
    return m_tableFile && m_tableFile->ForEachRecord(each, boundAtEnd);
}

bool CXMLAdapter::ForEachFieldList(const FieldTextCallback& each) {
    return m_tableFile && m_tableFile->ForEachFieldList(each);
}

void CXMLAdapter::Clear() {
    // Uses the same name as opening does, so an adapter made without a file name deletes the
    // default file.
    const CString file = GetFileName();
    struct stat st;
    if (::stat(file.GetString(), &st) == 0) ::unlink(file.GetString());
}
