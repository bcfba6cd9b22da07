// A command file cannot make the parser read other files or expand entities.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

#include "XmlTestSupport.h"

using namespace xmltest;

namespace {

// Runs `work` in a child limited to 1 GB of address space and 20 seconds
// (no address limit under ASan, which reserves more than that for itself);
// its exit status, or 99 when it was stopped.
template <class Work>
int InBoundedChild(Work work) {
    const pid_t child = ::fork();
    if (child == 0) {
#if !defined(__SANITIZE_ADDRESS__)
        const rlimit memory{rlim_t(1) << 30, rlim_t(1) << 30};
        ::setrlimit(RLIMIT_AS, &memory);
#endif
        ::alarm(20);
        ::_exit(work());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

// This marker is planted in the files that the entities point to; finding it in a record or in the
// saved log proves that one of them was read.
const char* const kSecret = "TOPSECRET-7f3a";

// Whatever the parser made of the file, the secret shows up nowhere: not in
// the records and not in the file after an append.
void ExpectNoLeak(const CString& file) {
    // A failed ASSERT ends just this helper, so the caller goes on with its next case.
    CXMLFile log;
    if (!log.Open(file, CXMLAdapter::MODE_OPEN)) return;  // refusing the file is fine too
    ASSERT_TRUE(log.SetItemPath("/CommandLogFile/Command"));
    for (const Fields& fields : AllFields(log.Query("", "")))
        for (const auto& field : fields) EXPECT_EQ(field.second.find(kSecret), std::string::npos);
    // The append makes the log write its document, which would bring an entity expanded in memory
    // out into the file.
    ASSERT_TRUE(log.AppendRecord(MakeRecord(Command(1))));
    EXPECT_EQ(ReadBytes(file).find(kSecret), std::string::npos);
}

}  // namespace

TEST(ParseSafety, ExternalEntitiesAndDtdsAreNotLoaded) {
    TempDir dir;
    const std::string secret = (dir.path() / "secret.txt").string();
    const std::string dtd = (dir.path() / "ext.dtd").string();
    WriteBytes(CString(secret), kSecret);
    WriteBytes(CString(dtd), std::string("<!ENTITY leak \"") + kSecret + "\">");

    struct Case {
        const char* name;
        std::string text;
    };
    const std::string body =
        "<CommandLogFile>\n<Author>author</Author>\n"
        "<Command>\n<commandname>&leak;</commandname>\n<id_pair>plain</id_pair>\n</Command>\n</CommandLogFile>\n";
    const Case cases[] = {
        {"external general entity",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE CommandLogFile [<!ENTITY leak SYSTEM \"file://" + secret + "\">]>\n" + body},
        {"external parameter entity",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE CommandLogFile [<!ENTITY % ext SYSTEM \"file://" + dtd + "\"> %ext;]>\n" +
             body},
        {"external DTD", "<?xml version=\"1.0\"?>\n<!DOCTYPE CommandLogFile SYSTEM \"file://" + dtd + "\">\n" + body},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CString file = dir.File("log.xml");
        WriteBytes(file, c.text);
        ExpectNoLeak(file);
    }

    // A document type declaration is refused as a whole, the file untouched.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CString file = dir.File("kept.xml");
        WriteBytes(file, c.text);
        for (CXMLAdapter::MODE mode : {CXMLAdapter::MODE_OPEN, CXMLAdapter::MODE_APPEND}) {
            CXMLFile log;
            EXPECT_FALSE(log.Open(file, mode));
            EXPECT_NE(log.GetLastError().str().find("document type declaration"), std::string::npos)
                << log.GetLastError().str();
        }
        CXMLFile reader;
        if (reader.OpenToRead(file)) {  // refused when opened or when read
            ASSERT_TRUE(reader.SetItemPath("/CommandLogFile/Command"));
            EXPECT_FALSE(reader.ForEachRecord([](AUptr<CRecord>, long) { return true; }));
        }
        EXPECT_EQ(ReadBytes(file), c.text);
        EXPECT_EQ(dir.Entries().size(), 4u) << "nothing beside it";
    }
}

TEST(ParseSafety, EntityBombsDoNotBlowUp) {
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE CommandLogFile [\n<!ENTITY lol \"lol\">\n";
    for (int level = 1; level <= 9; ++level) {
        laughs += "<!ENTITY lol" + std::to_string(level) + " \"";
        const std::string inner = level == 1 ? "&lol;" : "&lol" + std::to_string(level - 1) + ";";
        for (int k = 0; k < 10; ++k) laughs += inner;
        laughs += "\">\n";
    }
    laughs += "]>\n<CommandLogFile>\n<Author>author</Author>\n<Command>\n<commandname>&lol9;</commandname>\n"
              "<id_pair>x | &lol9;&lol9;</id_pair>\n</Command>\n</CommandLogFile>\n";

    std::string quadratic = "<?xml version=\"1.0\"?>\n<!DOCTYPE CommandLogFile [<!ENTITY a \"" +
                            std::string(50000, 'a') + "\">]>\n<CommandLogFile>\n<Command>\n<commandname>";
    for (int k = 0; k < 20000; ++k) quadratic += "&a;";
    quadratic += "</commandname>\n</Command>\n</CommandLogFile>\n";

    // In an attribute value the parser expands entities whatever its options
    // say; a few hundred bytes grow to gigabytes.
    std::string attribute = laughs.substr(0, laughs.find("]>")) +
                            "]>\n<CommandLogFile a=\"&lol9;\">\n<Command><commandname x=\"&lol9;&lol9;\">A</commandname>"
                            "</Command>\n</CommandLogFile>\n";

    for (const std::string* text : {&laughs, &quadratic, &attribute}) {
        TempDir dir;
        const CString file = dir.File("bomb.xml");
        WriteBytes(file, *text);
        // In a child with its memory bounded, so that a bomb that goes off
        // ends the child, not the suite.
        const int status = InBoundedChild([&] {
            CXMLFile log;
            if (log.Open(file, CXMLAdapter::MODE_OPEN)) return 2;
            CXMLFile reader;
            if (reader.OpenToRead(file) && reader.SetItemPath("/CommandLogFile/Command") &&
                reader.ForEachRecord([](AUptr<CRecord>, long) { return true; }))
                return 4;
            AUptrCOM<IXMLDOMDocument> document = IXMLDOMDocument::Create();
            if (document->loadXML(CString(*text))) return 5;
            return 0;
        });
        EXPECT_EQ(status, 0) << "refused at once (2, 4, 5: read; a signal or 99: ran out of its bounds)";
        EXPECT_EQ(ReadBytes(file), *text);
    }
}

// A file broken before its document type declaration is refused at that
// first fault. The parser used to read on with its events off, declaring
// the entities that follow into a document of its own that it never freed
// (the sanitizer run reports any such leak).
TEST(ParseSafety, AFileBrokenBeforeItsDocumentTypeIsRefusedAtTheFirstFault) {
    const std::string declarations[] = {"<?xml ?>", "<?xml versioM=\"1.0\"?>"};
    const std::string subsets[] = {"<!ENTITY lol \"lol", "<!ENTITY lol \"lol\">\n<!ENTITY lol2 \"&lol;&lol;\n]>"};
    for (const std::string& declaration : declarations)
        for (const std::string& subset : subsets) {
            const std::string text = declaration + "\n<!DOCTYPE CommandLogFile [\n" + subset +
                                     "\n<CommandLogFile><Author>author</Author></CommandLogFile>\n";
            SCOPED_TRACE(text);
            TempDir dir;
            const CString file = dir.File("broken.xml");
            WriteBytes(file, text);
            CXMLFile log;
            EXPECT_FALSE(log.Open(file, CXMLAdapter::MODE_OPEN));
            EXPECT_NE(log.GetLastError().str().find("line 1:"), std::string::npos) << log.GetLastError().str();
            CXMLFile reader;
            EXPECT_FALSE(reader.OpenToRead(file) && reader.SetItemPath("/CommandLogFile/Command") &&
                         reader.ForEachRecord([](AUptr<CRecord>, long) { return true; }));
            AUptrCOM<IXMLDOMDocument> document = IXMLDOMDocument::Create();
            EXPECT_FALSE(document->loadXML(CString(text)));
            EXPECT_EQ(ReadBytes(file), text);
        }
}
