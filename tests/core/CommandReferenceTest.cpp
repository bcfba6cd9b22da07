// What derives from the pair tables: the reference every registered class
// appears in, the playback check of a command file's names, and the words
// of the fuzz dictionary.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "TestHost.h"
#include "ktCommandReference.h"
#include "ktcommand.h"

namespace {

// The reference is compared with the registry index by index, so it must keep the registry's order
// as well as its size. The size check is an ASSERT because a const JSON array must not be indexed
// past its end in the loop below.
TEST(CommandReference, ListsEveryRegisteredClassWithItsDeclaredPairs) {
    const nlohmann::json reference = CommandReferenceJson();
    EXPECT_EQ(reference["format"], 1);
    const CStringArray names = ktCommand::GetRegisteredClassNames();
    ASSERT_EQ(reference["commands"].size(), static_cast<size_t>(names.GetSize()));
    for (int i = 0; i < names.GetSize(); ++i) {
        const nlohmann::json& command = reference["commands"][i];
        EXPECT_EQ(command["class"], names[i].str());
        EXPECT_NE(FindCommandPairs(names[i]), nullptr) << names[i].str() << " declares no pairs";
        EXPECT_FALSE(command["ids"].empty()) << names[i].str() << ": playback needs an identification pair";
    }

    // Gives a copy of the first pair of that name in the class's "props" or "ids" list, or a null
    // value when the class or the pair is absent.
    const auto find = [&](const char* className, const char* list, const char* name) {
        for (const nlohmann::json& command : reference["commands"])
            if (command["class"] == className)
                for (const nlohmann::json& pair : command[list])
                    if (pair["name"] == name) return pair;
        return nlohmann::json();
    };
    const nlohmann::json fade = find("ktCommandSetBackground", "props", "FadeColor");
    // This must stop the test: `fade` is const, and a const null value throws when it is indexed
    // by key. The unnamed results further down are not const, so a missing pair there yields null
    // for the key and just fails its comparison.
    ASSERT_FALSE(fade.is_null());
    EXPECT_EQ(fade["type"], "integer array of 4");
    EXPECT_EQ(fade["kind"], "integer");
    EXPECT_EQ(fade["array"], true);
    EXPECT_EQ(fade["length"], 4);
    // "length" and "atLeast" are read together. Here 4 with false means exactly four values;
    // PathName below has 2 with true, which means two or more.
    EXPECT_EQ(fade["atLeast"], false);
    EXPECT_EQ(find("ktCommandModelGroupObjSet", "props", "IJKExtents")["type"], "integer array of at least 6");
    EXPECT_EQ(find("ktCommandThresholdSet", "props", "AddThreshold")["kind"], "any");
    EXPECT_EQ(find("ktCommandThresholdSet", "ids", "PropertyType")["type"], "text");
    EXPECT_EQ(find("ktCommandFontSet", "ids", "ViewerID")["type"], "text");

    // What a client needs to build a valid command: the required pairs, the
    // least count of values, and which values are files or code.
    const nlohmann::json testPaths = find("ktCommandImportTestWell", "ids", "PathName");
    EXPECT_EQ(testPaths["type"], "text array of at least 2");
    EXPECT_EQ(testPaths["length"], 2);
    EXPECT_EQ(testPaths["atLeast"], true);
    EXPECT_EQ(testPaths["required"], true);
    EXPECT_EQ(testPaths["role"], "file path");
    // PythonExpression and PythonFile belong to the same command and differ in role: one carries
    // the code itself, the other the path of a file. A pair that is neither has the role "value",
    // as ModelID shows.
    EXPECT_EQ(find("ktCommandPropertyEdit", "props", "PythonExpression")["role"], "python code");
    EXPECT_EQ(find("ktCommandPropertyEdit", "props", "PythonFile")["role"], "file path");
    EXPECT_EQ(find("ktCommandPropertyEdit", "props", "PythonFile")["required"], false);
    EXPECT_EQ(find("ktCommandImportGridInit", "ids", "ModelID")["role"], "value");

    const std::string markdown = CommandReferenceMarkdown();
    // The heading, the blank line and the column titles are searched as one string, so nothing may
    // come between a command's heading and its table.
    EXPECT_NE(markdown.find("## `ktCommandSetIJKSliceSC`\n\n| Pair | List | Type | Meaning |"), std::string::npos);
    // The searched text ends where the last column starts, which leaves the wording of the meaning
    // free to change.
    EXPECT_NE(markdown.find("| \"KSlicesEnable\" | prop | boolean | "), std::string::npos);
}

TEST(CommandReference, DictionaryHoldsEveryClassAndPairName) {
    const std::vector<std::string> words = CommandDictionaryWords();
    // Class names and pair names share one list. The binary search finds them only if the list is
    // sorted by plain string order.
    for (const char* word : {"ktCommandVisObjSet", "Colorpalette", "PythonExpression", "PythonFile", "ISlices",
                             "ViewerID", "SCResultType"})
        EXPECT_TRUE(std::binary_search(words.begin(), words.end(), word)) << word;
    // Comparing neighbours is enough to find a repeated word, because equal words stand side by
    // side in a sorted list.
    EXPECT_TRUE(std::adjacent_find(words.begin(), words.end()) == words.end()) << "each word once";
}

// Of the three records, the first is correct, the second has two names its class does not declare
// and the third names a class that is not registered. Unknown names do not make the check fail: it
// returns true and hands them back in the vector.
TEST(CommandReference, CheckListsNamesNoTableKnowsWithoutRunningAnything) {
    TestHost host;
    const std::string file = host.dir.File("typos.xml");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the check opens it. "Islices" differs from the declared "ISlices" by case alone and
    // must still be reported.
    std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<CommandLogFile>\n"
                        << "<Command><commandname>ktCommandFreezeViewer</commandname>"
                        << "<id_pair>ViewerID | View1</id_pair><prop_pair>Freeze | true</prop_pair></Command>\n"
                        << "<Command><commandname>ktCommandSetIJKSliceSC</commandname>"
                        << "<id_pair>ViewerID | View1</id_pair><id_pair>SliceId | S</id_pair>"
                        << "<prop_pair>ISlices | {1}</prop_pair><prop_pair>Islices | {2}</prop_pair>"
                        << "<prop_pair>KSlicesEnable | true</prop_pair></Command>\n"
                        << "<Command><commandname>ktCommandSetIJKSlice</commandname>"
                        << "<id_pair>ViewerID | View1</id_pair></Command>\n"
                        << "</CommandLogFile>\n";
    std::vector<ktUnknownPair> unknown;
    std::string error;
    ASSERT_TRUE(CheckCommandFile(CString(file), unknown, error)) << error;
    std::vector<std::string> lines;
    // Records count from 1. For an unknown class the list is empty and the name repeats the class,
    // hence the two spaces in the third expected line; the ViewerID of that record is not reported
    // as well.
    for (const ktUnknownPair& u : unknown)
        lines.push_back(std::to_string(u.record) + " " + u.className + " " + u.list + " " + u.name);
    EXPECT_EQ(lines, (std::vector<std::string>{"2 ktCommandSetIJKSliceSC id_pair SliceId",
                                               "2 ktCommandSetIJKSliceSC prop_pair Islices",
                                               "3 ktCommandSetIJKSlice  ktCommandSetIJKSlice"}));
    // Record 1 is valid and would freeze View1 if it ran.
    EXPECT_FALSE(AVS3D::FindViewer("View1")->IsFrozen()) << "the check runs nothing";

    // Emptied so that the last line of the test can show that a refused file adds no entries.
    // `error` is left as it is: the exact comparisons below hold only if each refusal replaces the
    // earlier text.
    unknown.clear();
    EXPECT_FALSE(CheckCommandFile(CString(host.dir.File("missing.xml")), unknown, error));
    EXPECT_EQ(error, "命令文件" + host.dir.File("missing.xml") + "不存在");
    // Well-formed XML with another root element, so it parses but yields no commands. Its message
    // differs from the one for a missing file and ends with a line break.
    std::ofstream(host.dir.File("not-a-log.xml")) << "<Other/>\n";
    EXPECT_FALSE(CheckCommandFile(CString(host.dir.File("not-a-log.xml")), unknown, error));
    EXPECT_EQ(error, "从命令文件" + host.dir.File("not-a-log.xml") + "中读取命令失败\n");
    EXPECT_TRUE(unknown.empty());
}

// --check reads through playback's reader: whatever playback refuses, the
// check refuses with the same messages, and neither runs anything.
TEST(CommandReference, CheckRefusesWhatPlaybackRefusesWithTheSameMessages) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<CommandLogFile>\n<Author>author</Author>\n";
    // Stands before the faulty record in each file. It would freeze View1, which makes a run that
    // starts before the whole file is checked visible.
    const std::string good =
        "<Command><commandname>ktCommandFreezeViewer</commandname><id_pair>ViewerID | View1</id_pair>"
        "<prop_pair>Freeze | true</prop_pair></Command>\n";
    const struct {
        const char* fault;
        std::string record;
        const char* detail;  // in the second message
    } cases[] = {
        {"a pair without \"|\"",
         "<Command><commandname>ktCommandFreezeViewer</commandname><id_pair>ViewerID View1</id_pair></Command>",
         "没有分隔符"},
        {"another field without \"|\"",
         "<Command><commandname>ktCommandFreezeViewer</commandname><id_pair>ViewerID | View1</id_pair>"
         "<note>x</note></Command>",
         "没有分隔符"},
        {"only a command name", "<Command><commandname>ktCommandFreezeViewer</commandname></Command>", "没有id_pair或prop_pair"},
        {"no identification pair",
         "<Command><commandname>ktCommandFreezeViewer</commandname><prop_pair>Freeze | true</prop_pair></Command>",
         "没有id_pair字段"},
        {"the first field is no command name", "<Command><id_pair>ViewerID | View1</id_pair></Command>",
         "第一个字段不是commandname"},
        {"a torn end", "<Command><commandname>ktCommandFreezeViewer</commandname><id_pa", "cut off at byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        // A new host for each case keeps the logged errors and the state of View1 from carrying
        // over to the next one.
        TestHost host;
        const std::string file = host.dir.File("faulty.xml");
        // The torn file also goes without the closing root tag, since it has to end in the middle
        // of a field.
        const bool torn = std::string(c.fault) == "a torn end";
        std::ofstream(file) << head << good << c.record << (torn ? "" : "\n</CommandLogFile>\n");

        std::vector<ktUnknownPair> unknown;
        std::string error;
        EXPECT_FALSE(CheckCommandFile(CString(file), unknown, error));
        EXPECT_FALSE(AfxPlayCommandFile(CString(file)));
        std::string played;
        // Playback logs its errors one by one while the check returns one string, so they are
        // joined by line breaks to compare. The check ran first on the same host; had it logged
        // its errors too, they would appear twice here.
        for (const std::string& message : host.loger->Errors()) played += (played.empty() ? "" : "\n") + message;
        EXPECT_EQ(error, played) << "the same messages";
        EXPECT_NE(error.find(c.detail), std::string::npos) << error;
        EXPECT_FALSE(AVS3D::FindViewer("View1")->IsFrozen()) << "nothing ran";
    }
}

}  // namespace
