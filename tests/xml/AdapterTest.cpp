// The command log adapter: tables, default file, appending, clearing.
#include <gtest/gtest.h>

#include "AfxFunctions.h"
#include "XmlTestSupport.h"

using namespace xmltest;

namespace {

// Sets the host's application path for one test.
class AppPath {
public:
    explicit AppPath(const CString& path) : m_old(AfxFunctions::GetAppPathName()) {
        AfxFunctions::SetAppPathName(path);
    }
    // Putting the old path back in the destructor keeps the change from later tests even when an
    // ASSERT ends this one early.
    ~AppPath() { AfxFunctions::SetAppPathName(m_old); }

private:
    CString m_old;
};

}  // namespace

TEST(CXMLAdapter, DefaultFileIsTheApplicationPathWithCommandFileXml) {
    TempDir dir;
    // The path is a plain prefix: the adapter puts "CommandFile.xml" straight after "app-" and
    // adds no separator.
    AppPath app(CString(dir.path().string()) + "/app-");
    CXMLAdapter adapter(CXMLAdapter::MODE_APPEND);
    const CString expected = CString(dir.path().string()) + "/app-CommandFile.xml";
    EXPECT_EQ(adapter.GetFileName(), expected);
    EXPECT_FALSE(Exists(expected)) << "the file is opened lazily";
    ASSERT_TRUE(adapter.UseTable(CXMLAdapter::TABLE_COMMAND));
    EXPECT_EQ(ReadBytes(expected), kNewFile);

    CXMLAdapter named(CXMLAdapter::MODE_APPEND, dir.File("named.xml"));
    EXPECT_EQ(named.GetFileName(), dir.File("named.xml"));
}

TEST(CXMLAdapter, UseTableRefusesUnknownTablesAndUnopenableFiles) {
    TempDir dir;
    // MODE_OPEN needs an existing file, so choosing a table fails and must not create one.
    CXMLAdapter missing(CXMLAdapter::MODE_OPEN, dir.File("missing.xml"));
    EXPECT_FALSE(missing.UseTable(CXMLAdapter::TABLE_COMMAND));
    EXPECT_FALSE(Exists(dir.File("missing.xml")));

    CXMLAdapter adapter(CXMLAdapter::MODE_APPEND, dir.File("log.xml"));
    EXPECT_FALSE(adapter.AppendRecord(MakeRecord(Command(1)))) << "no table chosen yet";
    // Without a table the result is an empty pointer and not an empty record set, so callers have
    // to test it before use.
    EXPECT_TRUE(adapter.Query("", "").IsEmpty());
    EXPECT_FALSE(adapter.UseTable(static_cast<CXMLAdapter::TABLE>(2)));
    EXPECT_FALSE(adapter.UseTable(static_cast<CXMLAdapter::TABLE>(-1)));
    EXPECT_TRUE(adapter.UseTable(CXMLAdapter::TABLE_COMMAND));
}

TEST(CXMLAdapter, RootTableReadsAuthorAndTakesNoRecords) {
    TempDir dir;
    const CString file = dir.File("log.xml");
    CXMLAdapter adapter(CXMLAdapter::MODE_APPEND, file);
    ASSERT_TRUE(adapter.UseTable(CXMLAdapter::TABLE_ROOT));
    // Empty field and value ask for the whole table, which here is a single record made from the
    // root element.
    const std::vector<Fields> expected = {{{"Author", "author"}}};
    EXPECT_EQ(AllFields(adapter.Query("", "")), expected);
    EXPECT_EQ(adapter.Query("", "")->GetRecord(0)->GetRecordName(), "CommandLogFile");

    EXPECT_FALSE(adapter.AppendRecord(MakeRecord(Command(1))));
    EXPECT_EQ(ReadBytes(file), kNewFile);
    EXPECT_EQ(AllFields(adapter.Query("", "")), expected);
}

TEST(CXMLAdapter, CommandRecordsRoundTripInOrder) {
    TempDir dir;
    const CString file = dir.File("log.xml");
    // "prop_pair" occurs twice, which is why fields are kept as an ordered list and not as a map
    // by name; the round trip must keep both and their order.
    const Fields viewerSet = {{"commandname", "ktCommandViewerSet"},
                              {"id_pair", "ViewerID | View1"},
                              {"prop_pair", "Lighting | true"},
                              {"prop_pair", "Perspective | false"}};
    // The value after the separator is empty, so the text ends in a blank, which must survive
    // writing and reading for the exact match at the end of the test.
    const Fields emptyValue = {{"commandname", "ktCommandFreezeViewer"}, {"id_pair", "ViewerID | "}};
    {
        CXMLAdapter adapter(CXMLAdapter::MODE_APPEND, file);
        ASSERT_TRUE(adapter.UseTable(CXMLAdapter::TABLE_COMMAND));
        ASSERT_TRUE(adapter.AppendRecord(MakeRecord(viewerSet)));
        ASSERT_TRUE(adapter.AppendRecord(MakeRecord(emptyValue)));
        ASSERT_TRUE(adapter.AppendRecord(MakeRecord(viewerSet)));
        EXPECT_EQ(AllFields(adapter.Query("commandname", "ktCommandViewerSet")),
                  (std::vector<Fields>{viewerSet, viewerSet}));
    }
    // The writing adapter is gone by now, so the reader sees what reached the file and not what
    // the writer held in memory.
    CXMLAdapter reader(CXMLAdapter::MODE_OPEN, file);
    ASSERT_TRUE(reader.UseTable(CXMLAdapter::TABLE_COMMAND));
    EXPECT_EQ(AllFields(reader.Query("", "")), (std::vector<Fields>{viewerSet, emptyValue, viewerSet}));
    EXPECT_EQ(AllFields(reader.Query("id_pair", "ViewerID | ")), std::vector<Fields>{emptyValue});
}

TEST(CXMLAdapter, AppendRecordSetStopsAtTheFirstFailure) {
    TempDir dir;
    const CString file = dir.File("log.xml");
    CXMLAdapter adapter(CXMLAdapter::MODE_APPEND, file);
    ASSERT_TRUE(adapter.UseTable(CXMLAdapter::TABLE_COMMAND));

    AUptr<CRecordSet> good = MakeAUptr<CRecordSet>();
    good->AddRecord(MakeRecord(Command(1)));
    good->AddRecord(MakeRecord(Command(2)));
    EXPECT_TRUE(adapter.AppendRecordSet(good));

    AUptr<CRecordSet> mixed = MakeAUptr<CRecordSet>();
    mixed->AddRecord(MakeRecord(Command(3)));
    // A name with blanks is not a legal XML element name, so this record is refused. There is no
    // rollback: record 3, already written, stays, and record 4 after it is not tried.
    mixed->AddRecord(MakeRecord({{"not a name", "x"}}));
    mixed->AddRecord(MakeRecord(Command(4)));
    EXPECT_FALSE(adapter.AppendRecordSet(mixed));
    EXPECT_EQ(CommandsInFile(file), (std::vector<Fields>{Command(1), Command(2), Command(3)}));
}

TEST(CXMLAdapter, ClearDeletesTheFileAndTheNextAppendWritesEverythingAgain) {
    TempDir dir;
    const CString file = dir.File("log.xml");
    CXMLAdapter adapter(CXMLAdapter::MODE_APPEND, file);
    ASSERT_TRUE(adapter.UseTable(CXMLAdapter::TABLE_COMMAND));
    ASSERT_TRUE(adapter.AppendRecord(MakeRecord(Command(1))));
    ASSERT_TRUE(adapter.AppendRecord(MakeRecord(Command(2))));

    adapter.Clear();
    EXPECT_FALSE(Exists(file));
    adapter.Clear();  // nothing to delete: no complaint

    // The adapter still holds records 1 and 2 after Clear, so this append brings them back along
    // with record 3; clearing removes the file and not the adapter's contents.
    ASSERT_TRUE(adapter.AppendRecord(MakeRecord(Command(3))));
    EXPECT_EQ(CommandsInFile(file), (std::vector<Fields>{Command(1), Command(2), Command(3)}));
}

// A change that writes the log anew under its name (a removal saves it
// whole; a removed log is written again by the next append) leaves one open
// file for the process: an adapter opened on the name afterwards appends to
// it, and the one that wrote it still does.
TEST(CXMLAdapter, AdaptersOnOneLogKeepAppendingAfterItIsWrittenAnew) {
    TempDir dir;
    const CString file = dir.File("log.xml");
    CXMLFile first;
    OpenLog(first, file);
    ASSERT_TRUE(first.AppendRecord(MakeRecord(Command(1))));
    ASSERT_TRUE(first.AppendRecord(MakeRecord(Command(2))));
    ASSERT_EQ(first.Remove("id_pair", Command(2)[1].second.c_str()), 1);
    CXMLAdapter second(CXMLAdapter::MODE_APPEND, file);
    ASSERT_TRUE(second.UseTable(CXMLAdapter::TABLE_COMMAND));
    EXPECT_TRUE(second.AppendRecord(MakeRecord(Command(3)))) << second.GetLastError().GetString();
    // Both objects belong to one process and take turns on the same log; a writer in another
    // process would be refused.
    EXPECT_TRUE(first.AppendRecord(MakeRecord(Command(4)))) << first.GetLastError().GetString();

    second.Clear();
    // The file is gone at this point, so this append has to bring back records 1, 3 and 4 as well,
    // though 3 was added through the other object.
    EXPECT_TRUE(first.AppendRecord(MakeRecord(Command(5)))) << first.GetLastError().GetString();
    CXMLAdapter third(CXMLAdapter::MODE_APPEND, file);
    ASSERT_TRUE(third.UseTable(CXMLAdapter::TABLE_COMMAND));
    EXPECT_TRUE(third.AppendRecord(MakeRecord(Command(6)))) << third.GetLastError().GetString();
    // Record 2 was removed before and does not return when the log is written again.
    EXPECT_EQ(CommandsInFile(file),
              (std::vector<Fields>{Command(1), Command(3), Command(4), Command(5), Command(6)}));
}
