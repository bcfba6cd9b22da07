// Names that are not UTF-8 leave the process converted: `dovazodo play
// --state` used to end with an uncaught JSON error (exit 134, no state) on a
// property name in GB2312, the system's code page, or with a damaged byte.
#include <cstdlib>
#include <sstream>

#include <nlohmann/json.hpp>

#include "ImportTestSupport.h"
#include "TextOut.h"

using namespace importtest;

namespace {

const std::string kProgram = std::string(DOVAZODO_BINARY_DIR) + "/bin/dovazodo";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(TextOutCli, StateAndMessagesOfNamesInGb2312OrDamaged) {
    if (!std::filesystem::exists(kProgram)) GTEST_SKIP() << kProgram << " is not built";
    TempDir dir;
    TORVInitContent content = FullBoxInit(2, 1, 1);
    // "孔隙度" in GB2312; a unit with one byte that is neither code.
    content.properties.push_back(MakeFloatPropBlock("\xBF\xD7\xCF\xB6\xB6\xC8", "m\xFF", {0.1f, 0.2f}));
    content.properties.push_back(MakeFloatPropBlock("\xE5\xAD\x94X", "\xC3", {1.0f, 2.0f}));
    WriteInit(dir.File("BOX.INIT"), content);
    std::ofstream(dir.File("commands.xml"))
        << "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<CommandLogFile>\n<Command>\n"
           "<commandname>ktCommandImportGridInit</commandname>\n<id_pair>Vendor | TORV</id_pair>\n"
           "<id_pair>PathName | " + dir.File("BOX.INIT") + "</id_pair>\n<id_pair>ModelID | M</id_pair>\n"
           "<id_pair>PropManangerID | M_PROP</id_pair>\n<id_pair>WellManagerID | M_WELL</id_pair>\n"
           "<id_pair>IsImportInitProp | true</id_pair>\n</Command>\n"
           // Fails naming an object of a GB2312 name (decoded by the XML reader).
           "<Command>\n<commandname>ktCommandSelectProperty</commandname>\n<id_pair>ViewerID | View1</id_pair>\n"
           "<id_pair>ModelGroupObjID | \xC4\xA3\xD0\xCD</id_pair>\n<id_pair>PropertyName | P</id_pair>\n"
           "</Command>\n</CommandLogFile>\n";
    const std::string state = dir.File("state.json"), output = dir.File("output.txt");
    const int status = std::system(("\"" + kProgram + "\" play \"" + dir.File("commands.xml") + "\" --log \"" +
                                    dir.File("log.xml") + "\" --state \"" + state + "\" >\"" + output + "\" 2>&1")
                                       .c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);  // the second command fails
    const std::string console = ReadAll(output);
    EXPECT_TRUE(AfxIsUtf8(console)) << console;
    EXPECT_NE(console.find("模型"), std::string::npos) << console;

    const nlohmann::json parsed = nlohmann::json::parse(ReadAll(state));
    const std::string text = parsed.dump();
    EXPECT_NE(text.find("\"孔隙度\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"m\xEF\xBF\xBD\""), std::string::npos) << text;  // U+FFFD
    EXPECT_NE(text.find("\"孔X\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"\xEF\xBF\xBD\""), std::string::npos) << text;
}

TEST(TextOut, ConversionTable) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"PORO", "PORO"},
        {"孔隙度", "孔隙度"},
        {"\xBF\xD7\xCF\xB6\xB6\xC8", "孔隙度"},
        {"\xBF\xD7\xCF\xB6\xB6", "孔隙\xEF\xBF\xBD"},                 // GB2312 cut short
        {"孔隙\xE5", "孔隙\xEF\xBF\xBD"},                             // UTF-8 cut short
        {"A\xFF" "B", "A\xEF\xBF\xBD" "B"},
        {"\xC0\xAF", "蜡"},                                          // GB2312, an overlong "/" in UTF-8
        {"\xC0/", "\xEF\xBF\xBD/"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},     // a surrogate
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) EXPECT_EQ(AfxTextToUtf8(c.in), c.out) << c.in;
    EXPECT_EQ(AfxCodePageLength("ab孔隙度"), 8u);
    EXPECT_EQ(AfxCodePagePrefix("ab孔隙度", 5), "ab孔");
    EXPECT_EQ(AfxCodePagePrefix("ab孔隙度", 6), "ab孔隙");
}
