// A command file cannot make the parser read other files or expand entities.
#include <chrono>

#include <gtest/gtest.h>

#include "XmlTestSupport.h"

using namespace xmltest;

namespace {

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
    // Both targets really exist. With missing files the test would pass even for a parser that
    // tries to load them.
    WriteBytes(CString(secret), kSecret);
    WriteBytes(CString(dtd), std::string("<!ENTITY leak \"") + kSecret + "\">");

    struct Case {
        const char* name;
        std::string text;
    };
    // The body uses &leak; in one field and plain text in the next, so the same record shows both
    // what is withheld and what must still be read.
    const std::string body =
        "<CommandLogFile>\n<Author>author</Author>\n"
        "<Command>\n<commandname>&leak;</commandname>\n<id_pair>plain</id_pair>\n</Command>\n</CommandLogFile>\n";
    // There are three routes to the marker: an entity that names secret.txt directly, a parameter
    // entity that pulls in ext.dtd, and ext.dtd as the external subset. In the last two, leak is
    // declared only inside ext.dtd.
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

    // The plain field next to the reference is still read, the reference is
    // kept as it was written.
    const CString file = dir.File("kept.xml");
    WriteBytes(file, cases[0].text);
    // The commandname field is missing from the result because its whole content is the unresolved
    // reference, which yields no text.
    EXPECT_EQ(CommandsInFile(file), (std::vector<Fields>{{{"id_pair", "plain"}}}));
    CXMLFile log;
    OpenLog(log, file, CXMLAdapter::MODE_OPEN);
    ASSERT_TRUE(log.AppendRecord(MakeRecord(Command(1))));
    EXPECT_NE(ReadBytes(file).find("<commandname>&leak;</commandname>"), std::string::npos);
}

TEST(ParseSafety, EntityBombsDoNotBlowUp) {
    // Each level repeats the one below ten times, so &lol9; stands for 10^9 copies of "lol", about
    // 3 GB, from a file of a few kilobytes.
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE CommandLogFile [\n<!ENTITY lol \"lol\">\n";
    for (int level = 1; level <= 9; ++level) {
        laughs += "<!ENTITY lol" + std::to_string(level) + " \"";
        // Level 1 refers to the base entity and later levels to their predecessor; level 3, for
        // example, holds ten &lol2;.
        const std::string inner = level == 1 ? "&lol;" : "&lol" + std::to_string(level - 1) + ";";
        for (int k = 0; k < 10; ++k) laughs += inner;
        laughs += "\">\n";
    }
    laughs += "]>\n<CommandLogFile>\n<Author>author</Author>\n<Command>\n<commandname>&lol9;</commandname>\n"
              "<id_pair>x | &lol9;&lol9;</id_pair>\n</Command>\n</CommandLogFile>\n";

    // One flat entity of 50,000 bytes used 20,000 times also makes 10^9 bytes. It has no nesting,
    // so a limit on depth alone would not stop it.
    std::string quadratic = "<?xml version=\"1.0\"?>\n<!DOCTYPE CommandLogFile [<!ENTITY a \"" +
                            std::string(50000, 'a') + "\">]>\n<CommandLogFile>\n<Command>\n<commandname>";
    for (int k = 0; k < 20000; ++k) quadratic += "&a;";
    quadratic += "</commandname>\n</Command>\n</CommandLogFile>\n";

    for (const std::string* text : {&laughs, &quadratic}) {
        TempDir dir;
        const CString file = dir.File("bomb.xml");
        WriteBytes(file, *text);
        // The time limit covers opening, querying and appending, and applies as well when the file
        // is refused.
        const auto start = std::chrono::steady_clock::now();
        CXMLFile log;
        if (log.Open(file, CXMLAdapter::MODE_OPEN)) {
            ASSERT_TRUE(log.SetItemPath("/CommandLogFile/Command"));
            for (const Fields& fields : AllFields(log.Query("", "")))
                for (const auto& field : fields) EXPECT_LT(field.second.size(), 100u);
            ASSERT_TRUE(log.AppendRecord(MakeRecord(Command(1))));
            // The 1000 bytes leave room for the appended record and small differences in layout.
            EXPECT_LT(ReadBytes(file).size(), text->size() + 1000) << "nothing was expanded into the file";
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
}
