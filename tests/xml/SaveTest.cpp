// Saving: appends written in place give the bytes of a whole save, the whole
// save replaces the file in one step, and no failure loses what was on disk.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include <gtest/gtest.h>

#include "FileSizeLimit.h"
#include "XmlTestSupport.h"

using namespace xmltest;

namespace {

// Records with the texts that need care: references, escapes, empty fields.
Fields Awkward(int n) {
    // The number goes into `id_pair`, so a lost, doubled or misplaced record shows up when two
    // lists are compared. The other values stay the same: the euro sign, the emoji and the view
    // name need more than ASCII, `&` and `<` must be escaped, and the carriage return has to be
    // written as a reference, or an XML parser would fold it into the newline.
    return {{"commandname", "ktCommandTitleSet"},
            {"id_pair", "ViewerID | 视图" + std::to_string(n)},
            {"prop_pair", "Title | € & <b> 😀 \r\n"},
            {"prop_pair", ""}};
}

// Fields as Query returns them (empty fields are not read back).
Fields Read(const Fields& fields) {
    // `Awkward(2)` has four fields and comes out with three: the trailing empty `prop_pair` is
    // dropped and the order of the rest is kept. Expected lists must go through here before they
    // are compared with what was read.
    Fields out;
    for (const auto& field : fields)
        if (!field.second.empty()) out.push_back(field);
    return out;
}


// No newline follows the root's end tag here, so an append has to find the end tag itself and
// cannot count on a fixed tail.
const std::string kUtf8Start =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CommandLogFile>\n<Author>author</Author>\n</CommandLogFile>";
// Without a declared encoding a carriage return is escaped as `&#xD;` and not as `&#13;`, so
// in-place writing has to follow the declaration to match a whole save.
const std::string kPlainStart = "<?xml version=\"1.0\"?>\n<CommandLogFile>\n<Author>author</Author>\n</CommandLogFile>";

}  // namespace

// The inode tells the two ways of saving apart: a whole save puts another file under the name,
// while an append in place keeps the inode. The bytes are then compared with a serialized document
// and with a second log that saves whole.
TEST(InPlaceAppend, GivesTheBytesOfAWholeSave) {
    for (const std::string* start : {&kNewFile, &kUtf8Start, &kPlainStart}) {
        // Forty characters reach past the XML declaration, which is where the three starts differ.
        SCOPED_TRACE(start->substr(0, 40));
        TempDir dir;
        const CString file = dir.File("log.xml");
        WriteBytes(file, *start);
        CXMLFile log;
        OpenLog(log, file, CXMLAdapter::MODE_OPEN);

        std::vector<Fields> expected;
        ASSERT_TRUE(log.AppendRecord(MakeRecord(Awkward(0))));  // the first append after opening: a whole save
        expected.push_back(Read(Awkward(0)));
        // Taken only after the first append, since that whole save may itself change the inode.
        const ino_t inode = Inode(file);
        for (int i = 1; i < 5; ++i) {
            ASSERT_TRUE(log.AppendRecord(MakeRecord(Awkward(i))));
            expected.push_back(Read(Awkward(i)));
            EXPECT_EQ(Inode(file), inode) << "written in place, not replaced";
            EXPECT_EQ(CommandsInFile(file), expected) << "complete and readable after every append";
        }
        EXPECT_EQ(AllFields(log.Query("", "")), expected) << "memory sees the appended records";

        // The records' bytes are those libxml2 writes for the same document.
        AUptrCOM<IXMLDOMDocument> reference = IXMLDOMDocument::Create();
        // The reference is parsed from the log's own file, so any difference found below comes
        // from how the text is written, not from what it holds.
        ASSERT_TRUE(reference->load(file));
        std::string serialized;
        ASSERT_TRUE(xmldom::SerializeDocument(*reference, serialized));
        const std::string bytes = ReadBytes(file);
        // `substr` takes a length, hence the end position minus the start. The declaration and
        // whatever follows the root's end tag are left out of the comparison; only the stretch
        // holding the records has to agree.
        const std::string records = bytes.substr(bytes.find("</Author>"), bytes.rfind("</CommandLogFile>") -
                                                                                  bytes.find("</Author>"));
        EXPECT_NE(serialized.find(records), std::string::npos) << records;

        // A second reader of the same bytes saves its first append whole.
        const CString copy = dir.File("copy.xml");
        // The copy is made before the sixth append, so both logs start from equal bytes: `log`
        // goes on in place, while `whole` has only just opened its file and saves all of it.
        WriteBytes(copy, ReadBytes(file));
        CXMLFile whole;
        OpenLog(whole, copy, CXMLAdapter::MODE_OPEN);
        ASSERT_TRUE(log.AppendRecord(MakeRecord(Awkward(5))));
        ASSERT_TRUE(whole.AppendRecord(MakeRecord(Awkward(5))));
        // Without this check the comparison below could be one between two whole saves and prove
        // nothing about appending in place.
        EXPECT_EQ(Inode(file), inode);
        EXPECT_NE(ReadBytes(file).find("ViewerID | "), std::string::npos);
        EXPECT_EQ(ReadBytes(file), ReadBytes(copy));
        EXPECT_EQ(dir.Entries().size(), 2u) << "no temporary file is left behind";
    }
}

// Another writer's work is never written over: a file changed behind the
// log's back is read again as it now is, and the record goes after it.
TEST(InPlaceAppend, AFileChangedBehindItsBackIsTakenAsItNowIs) {
    // `change` is a plain function pointer, so the lambdas in the table cannot capture and get the
    // file as their argument. `expected` is the log's content after the third append, including
    // what the other writer added.
    struct Case {
        const char* name;
        void (*change)(const CString& file);
        std::vector<Fields> expected;
        const char* kept;  // what the other writer put there, still in the file
    };
    const Fields foreign = {{"commandname", "foreign"}};
    const Case cases[] = {
        {"someone appended to it",
         [](const CString& file) { WriteBytes(file, ReadBytes(file) + "<!-- foreign -->\n"); },
         {Command(1), Command(2), Command(3)}, "<!-- foreign -->"},
        {"same size, same time, other end bytes",
         [](const CString& file) {
             // The times are read before the write, because writing sets a new modification time.
             struct stat st;
             ::stat(file.GetString(), &st);
             std::string bytes = ReadBytes(file);
             // The final newline becomes a space: the length is the same and the document is still
             // well formed, so once the times are put back only the bytes themselves give the
             // change away.
             bytes.replace(bytes.size() - 1, 1, " ");
             WriteBytes(file, bytes);
             // `utimensat` expects the access time first and the modification time second, both
             // with their nanoseconds.
             const timespec times[2] = {st.st_atim, st.st_mtim};
             ::utimensat(AT_FDCWD, file.GetString(), times, 0);
         },
         {Command(1), Command(2), Command(3)}, "</CommandLogFile> "},
        {"rewritten with a record of its own",
         [](const CString& file) {
             std::string bytes = ReadBytes(file);
             // `rfind` finds the root's end tag, so the foreign record becomes the third one, and
             // the log's own third append must land behind it.
             bytes.insert(bytes.rfind("</CommandLogFile>"), "<Command><commandname>foreign</commandname></Command>");
             WriteBytes(file, bytes);
         },
         {Command(1), Command(2), foreign, Command(3)}, "<commandname>foreign</commandname>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const CString file = dir.File("log.xml");
        CXMLFile log;
        OpenLog(log, file);
        // Two appends come first, so that the change meets a log that is past its first append and
        // would otherwise go on writing at the end it remembers.
        ASSERT_TRUE(log.AppendRecord(MakeRecord(Command(1))));
        ASSERT_TRUE(log.AppendRecord(MakeRecord(Command(2))));
        c.change(file);
        ::chmod(file.GetString(), 0640);
        // This append has to notice the change, load the file again and add its record; the mode
        // set just before must survive even if the file is replaced on the way.
        ASSERT_TRUE(log.AppendRecord(MakeRecord(Command(3))));
        EXPECT_EQ(CommandsInFile(file), c.expected);
        EXPECT_EQ(AllFields(log.Query("", "")), c.expected);
        if (c.kept) {
            EXPECT_NE(ReadBytes(file).find(c.kept), std::string::npos);
        }
        struct stat st;
        ASSERT_EQ(::stat(file.GetString(), &st), 0);
        // The mask drops the file type bits that `st_mode` also carries.
        EXPECT_EQ(st.st_mode & 07777, 0640u) << "the permissions are kept";

        // And in place again from there.
        const ino_t saved = Inode(file);
        // `saved` is read after the third append, so it holds whichever way that one was written.
        // The fourth append must then find nothing changed and stay in place.
        ASSERT_TRUE(log.AppendRecord(MakeRecord(Command(4))));
        EXPECT_EQ(Inode(file), saved);
        EXPECT_EQ(CommandsInFile(file).size(), c.expected.size() + 1);
        EXPECT_EQ(dir.Entries().size(), 1u) << "nothing left beside it";
    }
}

// A changed file is taken over only while it is still the same file and has not become shorter.
// Here the name leads to another inode, or bytes already written are gone, and going on could mix
// two logs or hide a loss.
TEST(InPlaceAppend, ALogCutOrReplacedByAnotherProcessStopsTheWriterSayingSo) {
    struct Case {
        const char* name;
        void (*change)(const CString& file);
        const char* message;
    };
    // The 40 bytes cut in the last case are the 18 of the root's end tag and its newline, plus 22
    // of the second record, so the cut falls inside a record.
    const Case cases[] = {
        {"replaced by another file with the same bytes",
         [](const CString& file) {
             // The bytes are equal but the inode is new, so comparing contents alone would miss
             // this replacement.
             const CString other = file + ".other";
             WriteBytes(other, ReadBytes(file));
             ::rename(other.GetString(), file.GetString());
         },
         "the log was replaced by another process"},
        {"replaced by a log of another session",
         [](const CString& file) {
             const CString other = file + ".other";
             WriteBytes(other, kNewFile);
             CXMLFile session;
             OpenLog(session, other, CXMLAdapter::MODE_OPEN);
             // A failing `ASSERT_TRUE` leaves only this lambda, and the rename is then skipped. It
             // also needs the lambda to return void.
             ASSERT_TRUE(session.AppendRecord(MakeRecord({{"commandname", "foreign"}})));
             ::rename(other.GetString(), file.GetString());
         },
         "the log was replaced by another process"},
        {"truncated", [](const CString& file) { ::truncate(file.GetString(), 0); },
         "the log was truncated by another process"},
        {"cut in a record",
         [](const CString& file) { ::truncate(file.GetString(), static_cast<off_t>(ReadBytes(file).size() - 40)); },
         "the log was truncated by another process"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const CString file = dir.File("log.xml");
        CXMLFile log;
        OpenLog(log, file);
        ASSERT_TRUE(log.AppendRecord(MakeRecord(Command(1))));
        ASSERT_TRUE(log.AppendRecord(MakeRecord(Command(2))));
        c.change(file);
        // Read after the change, so the comparison below shows that the refused append wrote
        // nothing at all.
        const std::string changed = ReadBytes(file);
        EXPECT_FALSE(log.AppendRecord(MakeRecord(Command(3))));
        EXPECT_NE(log.GetLastError().str().find(file.str()), std::string::npos) << log.GetLastError().str();
        EXPECT_NE(log.GetLastError().str().find(c.message), std::string::npos) << log.GetLastError().str();
        EXPECT_EQ(ReadBytes(file), changed) << "the file is left as the other process made it";
        // The refusal lasts: a second try must not take the other file for the log and succeed.
        EXPECT_FALSE(log.AppendRecord(MakeRecord(Command(4)))) << "and stays so";
    }
}

// The kernel's notice of a replaced log is the parent's after a fork: a
// child checks every append in full and is still refused.
TEST(InPlaceAppend, AChildAfterForkStillFindsTheLogReplaced) {
    TempDir dir;
    const CString file = dir.File("log.xml");
    CXMLFile log;
    OpenLog(log, file);
    ASSERT_TRUE(log.AppendRecord(MakeRecord(Command(1))));
    ASSERT_TRUE(log.AppendRecord(MakeRecord(Command(2))));
    // The child gets a copy of the open log with all that it remembers of the file, and appends
    // through it without opening it again.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // This first append must succeed, which shows that the later refusal comes from the rename
        // and not from the fork.
        const bool appended = log.AppendRecord(MakeRecord(Command(3)));
        const CString other = file + ".other";
        WriteBytes(other, ReadBytes(file));
        ::rename(other.GetString(), file.GetString());
        const bool refused = !log.AppendRecord(MakeRecord(Command(4)));
        // Test failures recorded in the child would not reach the parent, so the result travels in
        // the exit status. `_Exit` runs no destructors or exit handlers, which leaves the folder
        // and the test run to the parent.
        std::_Exit(appended && refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child appended into the replaced log";
    // The replacement was copied after the child's first append, so it holds record 3, and record
    // 4 must be missing.
    EXPECT_EQ(CommandsInFile(file), (std::vector<Fields>{Command(1), Command(2), Command(3)}));
}

TEST(SafeSave, ReadOnlyFileOrMissingFolderFailsWithoutLosingAnything) {
    TempDir dir;
    const CString file = dir.File("log.xml");
    CXMLFile log;
    OpenLog(log, file);
    ASSERT_TRUE(log.AppendRecord(MakeRecord(Command(1))));
    ASSERT_TRUE(log.AppendRecord(MakeRecord(Command(2))));
    const std::string before = ReadBytes(file);
    const std::vector<Fields> kept = {Command(1), Command(2)};

    ::chmod(file.GetString(), 0444);
    EXPECT_FALSE(log.AppendRecord(MakeRecord(Command(3)))) << "in place";
    // An empty name and value match both records, so 0 here means that the removal failed, not
    // that it found nothing.
    EXPECT_EQ(log.Remove("", ""), 0);
    CXMLFile fresh;
    OpenLog(fresh, file, CXMLAdapter::MODE_OPEN);
    // Replacing a file by rename needs write permission on the folder only, so the mode 0444 would
    // not stop it by itself; the whole save has to respect it on its own account.
    EXPECT_FALSE(fresh.AppendRecord(MakeRecord(Command(3)))) << "whole";
    EXPECT_FALSE(fresh.Open(file, CXMLAdapter::MODE_CREATE));
    EXPECT_EQ(ReadBytes(file), before);
    EXPECT_EQ(AllFields(log.Query("", "")), kept) << "what failed is not kept in memory";
    EXPECT_EQ(dir.Entries().size(), 1u);

    ::chmod(file.GetString(), 0644);
    // The same object goes on after its failures. Record 3 must not turn up late in the file.
    ASSERT_TRUE(log.AppendRecord(MakeRecord(Command(4))));
    EXPECT_EQ(CommandsInFile(file), (std::vector<Fields>{Command(1), Command(2), Command(4)}));

    // The folder itself gone: nothing can be written, nothing is created.
    TempDir gone;
    const CString lost = gone.File("log.xml");
    CXMLFile orphan;
    OpenLog(orphan, lost);
    ASSERT_TRUE(orphan.AppendRecord(MakeRecord(Command(1))));
    // The log is still open when its folder disappears; its memory must keep record 1 and not take
    // in record 2.
    std::filesystem::remove_all(gone.path());
    EXPECT_FALSE(orphan.AppendRecord(MakeRecord(Command(2))));
    EXPECT_FALSE(std::filesystem::exists(gone.path()));
    EXPECT_EQ(AllFields(orphan.Query("", "")), std::vector<Fields>{Command(1)});
}

TEST(SafeSave, AWriteThatFailsMidwayRestoresTheFile) {
    TempDir dir;
    const CString file = dir.File("log.xml");
    CXMLFile log;
    OpenLog(log, file);
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(log.AppendRecord(MakeRecord(Command(i))));
    const std::string before = ReadBytes(file);
    const ino_t inode = Inode(file);
    const Fields big = {{"commandname", "ktCommandPropertyEdit"}, {"prop_pair", "Text | " + std::string(4000, 'x')}};

    {
        // The file may grow by 16 bytes while the record needs over 4000, so the write cannot be
        // completed. The block ends the limit before the file is checked.
        FileSizeLimit limit(before.size() + 16);
        EXPECT_FALSE(log.AppendRecord(MakeRecord(big))) << "in place";
    }
    // Same bytes and same inode: what was written of the record has been cut off again, without
    // putting another file in place.
    EXPECT_EQ(ReadBytes(file), before);
    EXPECT_EQ(Inode(file), inode);
    EXPECT_EQ(AllFields(log.Query("", "")).size(), 3u);

    // A newly opened log saves its first append whole, so this time the limit strikes the
    // temporary file and the log itself is not touched.
    CXMLFile fresh;
    OpenLog(fresh, file, CXMLAdapter::MODE_OPEN);
    {
        FileSizeLimit limit(before.size() + 16);
        EXPECT_FALSE(fresh.AppendRecord(MakeRecord(big))) << "whole";
    }
    EXPECT_EQ(ReadBytes(file), before);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"log.xml"}) << "the temporary file is removed";

    // The log that failed in place still knows where its end is, and writes the same record once
    // there is room.
    ASSERT_TRUE(log.AppendRecord(MakeRecord(big)));
    EXPECT_EQ(CommandsInFile(file), (std::vector<Fields>{Command(1), Command(2), Command(3), big}));
}

TEST(SafeSave, FailedRemovalKeepsTheRecords) {
    TempDir dir;
    const CString file = dir.File("log.xml");
    CXMLFile log;
    OpenLog(log, file);
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(log.AppendRecord(MakeRecord(Command(i))));
    const std::string before = ReadBytes(file);
    ::chmod(file.GetString(), 0444);
    // The middle record is chosen because putting it back at the end would give 1, 3, 2 and fail
    // the comparison below.
    EXPECT_EQ(log.Remove("id_pair", "ViewerID | View2"), 0);
    ::chmod(file.GetString(), 0644);
    EXPECT_EQ(ReadBytes(file), before);
    const std::vector<Fields> all = {Command(1), Command(2), Command(3)};
    EXPECT_EQ(AllFields(log.Query("", "")), all) << "the records are back in their places";

    // The restored document is saved correctly afterwards.
    EXPECT_EQ(log.Remove("id_pair", "ViewerID | View2"), 1);
    ASSERT_TRUE(log.AppendRecord(MakeRecord(Command(4))));
    EXPECT_EQ(CommandsInFile(file), (std::vector<Fields>{Command(1), Command(3), Command(4)}));
}

TEST(SafeSave, ALinkIsFollowedNotReplaced) {
    TempDir dir;
    const CString target = dir.File("real.xml");
    const CString link = dir.File("link.xml");
    CXMLFile log;
    OpenLog(log, target);
    ASSERT_EQ(::symlink(target.GetString(), link.GetString()), 0);
    CXMLFile viaLink;
    OpenLog(viaLink, link, CXMLAdapter::MODE_OPEN);
    // The first append is a whole save, which would turn the link into a regular file if it
    // renamed onto the link's own path; the second one is written in place.
    ASSERT_TRUE(viaLink.AppendRecord(MakeRecord(Command(1))));
    ASSERT_TRUE(viaLink.AppendRecord(MakeRecord(Command(2))));
    EXPECT_TRUE(std::filesystem::is_symlink(link.GetString()));
    EXPECT_EQ(CommandsInFile(target), (std::vector<Fields>{Command(1), Command(2)}));
}
