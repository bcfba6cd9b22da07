// Shared helpers of the command log storage tests: a temporary folder per
// test, raw file access and record building.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "XMLFile.h"
#include "XmlAdapter.h"

namespace xmltest {

namespace fs = std::filesystem;

// The bytes of a file that the template creates.
inline const std::string kNewFile =
    "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n"
    "<CommandLogFile>\n"
    "<Author>author</Author>\n"
    "</CommandLogFile>\n";

// Owns one folder from construction to destruction. Files created below it need no cleanup of
// their own, but paths into it must not be used after the object is gone.
class TempDir {
public:
    TempDir() {
        // The process id separates test programs that run in parallel, the counter separates
        // folders within one process, and the random number guards against a folder left by an
        // earlier process with the same id.
        static std::atomic<unsigned> counter{0};
        std::random_device random;
        m_path = fs::temp_directory_path() / ("dovazodo-xml-" + std::to_string(::getpid()) + "-" +
                                              std::to_string(++counter) + "-" + std::to_string(random()));
        fs::create_directories(m_path);
    }
    // Uses the overloads with an error code, because an exception leaving a destructor would end
    // the program. Owner permissions are added first: a test may have made the folder read-only,
    // and its entries could then not be removed.
    ~TempDir() {
        std::error_code error;
        if (fs::exists(m_path, error)) {
            fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, error);
            fs::remove_all(m_path, error);
        }
    }
    // A copy would delete the same folder a second time, possibly while the other object is still
    // in use.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return m_path; }
    CString File(const std::string& name) const { return CString((m_path / name).string()); }
    // Names of everything in the folder.
    std::vector<std::string> Entries() const {
        // The order of directory iteration is unspecified, so sort the names before comparing more
        // than one.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_path)) names.push_back(entry.path().filename().string());
        return names;
    }

private:
    fs::path m_path;
};

// Binary mode keeps line ends as they are. A missing file reads as an empty string, so use Exists
// where that difference matters.
inline std::string ReadBytes(const CString& file) {
    std::ifstream in(file.GetString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces earlier content. The stream is closed on return, so the bytes can be read back at once.
inline void WriteBytes(const CString& file, const std::string& bytes) {
    std::ofstream out(file.GetString(), std::ios::binary | std::ios::trunc);
    out << bytes;
}

// stat follows symbolic links, so a link to a missing target counts as absent.
inline bool Exists(const CString& file) {
    struct stat st;
    return ::stat(file.GetString(), &st) == 0;
}

// Comparing the value before and after a save tells a file rewritten in place from one replaced by
// a new file. 0 stands for no file.
inline ino_t Inode(const CString& file) {
    struct stat st;
    return ::stat(file.GetString(), &st) == 0 ? st.st_ino : 0;
}

using Fields = std::vector<std::pair<std::string, std::string>>;

inline AUptr<CRecord> MakeRecord(const Fields& fields) {
    AUptr<CRecord> record = MakeAUptr<CRecord>();
    for (const auto& field : fields) record->AddField(CString(field.first), CString(field.second));
    return record;
}

inline Fields FieldsOf(const AUptr<CRecord>& record) {
    Fields fields;
    for (int i = 0; i < record->GetFieldColums(); ++i)
        fields.emplace_back(record->GetFieldName(i).str(), record->GetFieldValue(i).str());
    return fields;
}

// Every record of a set, as (name, value) lists; none for an empty handle.
inline std::vector<Fields> AllFields(const AUptr<CRecordSet>& set) {
    std::vector<Fields> all;
    if (set)
        for (int i = 0; i < set->GetRecordSize(); ++i) all.push_back(FieldsOf(set->GetRecord(i)));
    return all;
}

// The command records of a file, read by a fresh reader.
inline std::vector<Fields> CommandsInFile(const CString& file) {
    // A separate object has to load from disk, so it cannot see changes that another log holds
    // just in memory.
    CXMLFile reader;
    if (!reader.Open(file, CXMLAdapter::MODE_OPEN) || !reader.SetItemPath("/CommandLogFile/Command")) {
        // The failure is recorded explicitly, because the empty list returned next would otherwise
        // satisfy a test that expects no records.
        ADD_FAILURE() << "cannot read " << file.GetString() << ": " << reader.GetLastError().GetString();
        return {};
    }
    return AllFields(reader.Query("", ""));
}

// A command log opened for appending, at the command table.
inline void OpenLog(CXMLFile& log, const CString& file, CXMLAdapter::MODE mode = CXMLAdapter::MODE_APPEND) {
    // ASSERT macros need a function returning void, and on failure they leave this helper, not the
    // calling test.
    ASSERT_TRUE(log.Open(file, mode));
    ASSERT_TRUE(log.SetItemPath("/CommandLogFile/Command"));
}

// The number goes into id_pair alone, so Command(1) and Command(2) differ just in View1 and View2.
inline Fields Command(int n) {
    return {{"commandname", "ktCommandViewerSet"},
            {"id_pair", "ViewerID | View" + std::to_string(n)},
            {"prop_pair", "Lighting | true"}};
}

}  // namespace xmltest
