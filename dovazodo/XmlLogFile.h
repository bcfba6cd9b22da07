// A command log file held open for its adapter's life: checked and, when a
// killed append tore its end off, repaired when it is opened; records are
// appended in place before the root's end tag, with the converter, the file
// and the place of the end tag kept, so an append costs about the write of
// its bytes; records are read by streaming through the file, so memory does
// not grow with the log.
#pragma once

#include <iconv.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "XmlAdapter.h"
#include "XmlDom.h"

class CXMLLogFile {
public:
    // What a process opens a log for. A reader never writes, renames or
    // makes anything beside the file; a writer takes the log's lock before
    // it reads the file, holds it for the object's life, and only then
    // repairs a torn end.
    enum class Access { Read, Write };

    // Opens `file` (which must exist) and checks that it parses. A command
    // log that ends inside its root element is taken for a torn append: a
    // writer holding the lock repairs it (every complete element is kept,
    // what follows the last one goes into a file beside it, and a warning
    // names both files); a reader is refused with the offset of the cut and
    // the number of whole records before it. Returns null with the reason
    // in `error` otherwise, also when another process holds the lock of a
    // file opened to be written (the reason names the holder).
    // With `checkWhole` false the file is not read through at once: a caller
    // that streams every record (ReadRecords fails on a file that does not
    // parse) reads it once, not twice. A file that does not end with its
    // root's end tag is still checked at once; writing reads it through
    // first.
    // A writer may hand over `lockedFd`, the file it has just made and
    // locked (which the object then owns, also on failure).
    static std::shared_ptr<CXMLLogFile> Open(const CString& file, CString& error, bool checkWhole = true,
                                             Access access = Access::Read, int lockedFd = -1);
    // Before this process writes a new file over `file` (which the object
    // open on it, if any, then finds replaced, and follows).
    static void WillReplaceHere(const CString& file);
    ~CXMLLogFile();
    CXMLLogFile(const CXMLLogFile&) = delete;
    CXMLLogFile& operator=(const CXMLLogFile&) = delete;

    // True when records of the item path's parent can be appended in place:
    // the parent is the root and the file's encoding is a simple one.
    bool AppendsInPlace(const CString& parentPath) const;
    // Reads the file through once (checking it and finding the append point)
    // when that has not been done yet.
    bool EnsureLoaded(CString& error);
    // Appends `record` as an `itemName` element at the end of the root and
    // writes it at once. False, with the reason, when a field name is not an
    // XML name the file's encoding can write, when another process holds the
    // log, or when the file cannot be written; the file is then as it was.
    bool AppendRecord(CRecord& record, const CString& itemName, CString& error);

    // Calls `each` with every element at `itemPath` (a plain absolute path of
    // child elements) as a record, in document order, with the line it starts
    // on, until `each` returns false. With `boundAtEnd` the file is read only
    // up to the root's end tag as it was when the file was opened or last
    // written here, so records appended meanwhile are not seen.
    using RecordCallback = std::function<bool(AUptr<CRecord> record, long line)>;
    bool ReadRecords(const CString& itemPath, const RecordCallback& each, CString& error,
                     bool boundAtEnd = false);
    // The same, with each record's fields as texts.
    bool ReadFields(const CString& itemPath, const FieldTextCallback& each, CString& error, bool boundAtEnd = false);

    // The whole document, loaded afresh (for the rare changes that are not
    // appends at the end of the root), and its whole save.
    AUptrCOM<IXMLDOMDocument> LoadDocument(CString& error);
    bool SaveWhole(const IXMLDOMDocument& document, CString& error);

    const CString& FileName() const { return m_file; }

    // True, with the reason, when another process holds `file` (an open log
    // of this process does not count).
    static bool IsHeldElsewhere(const CString& file, CString& error);
    // The lock of the existing `file` alone, taken without reading it, for a
    // caller that moves a log aside and must keep other writers out of it
    // meanwhile; held until `held` goes, and still the file under the name
    // when this returns. False, with the reason naming the holder, when
    // another process holds it; true with `held` empty when there is no
    // file to lock (none has the name, or it cannot be opened).
    static bool LockWithoutReading(const CString& file, std::shared_ptr<CXMLLogFile>& held, CString& error);

    // Stops the next in-place write after `bytes` bytes and ends the process
    // with SIGKILL, as a kill in the middle of an append would (tests only;
    // a negative value turns it off).
    static void KillDuringNextWriteForTesting(long bytes);

private:
    CXMLLogFile() = default;
    bool Load(int fd, CString& error);
    bool Lock(CString& error);
    bool Prepare(bool& removed, CString& error);
    bool Restore(const std::string& bytes, CString& error);
    bool Repair(const struct stat& st, CString& error);
    bool TakeLock(CString& error);
    bool LocateEnd(const struct stat& st);
    bool Unchanged();
    void WatchHeldFile();
    bool EndsWithRootEnd(const struct stat& st) const;
    bool Encode(const std::string& utf8, bool name, std::string& out) const;
    bool Serialize(CRecord& record, const CString& itemName, std::string& out, CString& error) const;
    bool SerializePlain(const CRecord& record, const std::string& itemName, std::string& out) const;
    void Adopt(int fd);
    void CloseConverter();

    CString m_file;
    int m_fd = -1;
    bool m_writable = false;
    bool m_locked = false;
    bool m_writer = false;        // opened (or since used) to write: locks before it reads
    bool m_replacedHere = false;  // this process put a new file under the name
    bool m_noAccessTime = false;  // reads through m_fd leave the access time
    xmldom::FileStamp m_stamp;
    // The kernel's watch of the held file's links and permissions (-1 when
    // there is none), the descriptor it was set on, and what it had told
    // when the file was last checked whole.
    int m_watch = -1;
    int m_watchedFd = -1;
    std::uint64_t m_told = 0;
    // The last check found the file as this writer left it (and nothing has
    // gone wrong since): only then may the next append skip the stat.
    bool m_verified = false;
    // The file has been read through (by Load) and what follows is known.
    bool m_loaded = false;

    // What the last parse found.
    std::string m_root;      // the root's name (no namespace)
    bool m_rootPlain = false;
    std::string m_encoding;  // as declared, empty when none
    bool m_simpleEncoding = false;
    iconv_t m_converter = reinterpret_cast<iconv_t>(-1);

    // The append point: where the root's end tag starts, and the bytes from
    // there to the end of the file (the end tag and what follows the root).
    bool m_inPlace = false;
    std::int64_t m_endOffset = 0;
    std::string m_tail;

    // ASCII element names already found to be XML names (the few that every
    // record uses), so that an append does not check them again.
    mutable std::vector<std::string> m_asciiNames;
    // The bytes of the record being appended, kept for the next (a log
    // appends one per command).
    std::string m_record;
};
