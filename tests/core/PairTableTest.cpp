// The pair-table machinery: the walker's rules, the identification reader
// and the descriptions the command classes register.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RecordingLoger.h"
#include "ktcommand.h"

namespace {

// Every application in order, as "name=value".
struct Trace {
    // The rules append here and nothing removes entries, so the vector gives both which rules
    // fired and in what order.
    std::vector<std::string> applied;
};

using P = ktPairs<Trace>;
// Each rule records the value it was handed after decoding, so a trace shows the decoder's result
// and not the text of the list. TypesDescribeThemselves reads the third rule by its index, so Pair
// has to keep its position.
const P::Rule kRules[] = {
    P::Integer("Count", [](Trace& t, int v) { t.applied.push_back("Count=" + std::to_string(v)); }, "a number"),
    P::Boolean("On", [](Trace& t, bool v) { t.applied.push_back(std::string("On=") + (v ? "true" : "false")); },
               "a switch"),
    P::Fixed<float>("Pair", 2,
                    [](Trace& t, const CArray<float>& v) {
                        // Both indexes are valid because the rule's length is 2: a list of one or
                        // three numbers does not reach this lambda. The casts to int keep the six
                        // decimals of a float out of the trace, so {5,6} is recorded as 5,6.
                        t.applied.push_back("Pair=" + std::to_string(int(v[0])) + "," + std::to_string(int(v[1])));
                    },
                    "two numbers"),
    P::Action("Go", [](Trace& t) { t.applied.push_back("Go"); }, "no value"),
    P::Custom("Stop", ktScalar(ktPairType::Text),
              [](Trace& t, const ktPropPair& pair) {
                  // Recorded before the value is tested, so the pair that ends the walk is in the
                  // trace too: Stop=on, Stop=here, and then nothing of Count.
                  t.applied.push_back("Stop=" + pair.GetValue().str());
                  return pair.GetValue() != "here";
              },
              "ends the walk on \"here\""),
};

// Takes raw text for every value, so a case can hold input that a typed value could not express,
// such as x for a number or {1,x} for an array.
ktProp List(const std::vector<std::pair<const char*, const char*>>& pairs) {
    ktProp list;
    // Text values always append, so repeated names stay separate pairs.
    for (const auto& p : pairs) list.AddPair(p.first, CString(p.second));
    return list;
}

TEST(PairTable, WalksInListOrderWithExactNamesRepeatsAndFixedLengths) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> list;
        std::vector<std::string> applied;
        // The expected result of ApplyPairs: false when a rule ended the walk. Pairs that are
        // ignored or not applied still leave it true.
        bool completed;
    };
    // Malformed input has two outcomes here. A scalar is applied with its fallback value, so Count
    // of "x" records 0 and On of "True" records false, while an array of the wrong length is
    // passed over without an entry and the walk goes on.
    const Case cases[] = {
        {"list order, not table order", {{"On", "true"}, {"Count", "3"}}, {"On=true", "Count=3"}, true},
        {"names compare case-sensitively", {{"count", "1"}, {"COUNT", "2"}, {"Count", "4"}}, {"Count=4"}, true},
        {"unknown names are ignored", {{"Colour", "1"}, {"Go", "x"}, {"", "7"}}, {"Go"}, true},
        {"a repeated name is applied again", {{"Count", "1"}, {"Count", "2"}}, {"Count=1", "Count=2"}, true},
        {"fixed arrays of another length are not applied",
         {{"Pair", "{1}"}, {"Pair", "{1,2,3}"}, {"Pair", "{5,6}"}},
         {"Pair=5,6"},
         true},
        {"scalars decode leniently", {{"Count", "x"}, {"On", "True"}}, {"Count=0", "On=false"}, true},
        {"a rule can stop the walk", {{"Stop", "on"}, {"Stop", "here"}, {"Count", "9"}}, {"Stop=on", "Stop=here"}, false},
    };
    for (const Case& c : cases) {
        Trace trace;
        EXPECT_EQ(ApplyPairs(List(c.list), trace, kRules), c.completed) << c.what;
        EXPECT_EQ(trace.applied, c.applied) << c.what;
    }
}

// Nothing is rolled back when decoding throws. Count=1 has been applied, {1,x} has the right
// length but fails at x before the lambda of Pair runs, and the second Count is not reached.
TEST(PairTable, ABadArrayElementEscapesTheWalkAfterTheEarlierPairs) {
    Trace trace;
    const ktProp list = List({{"Count", "1"}, {"Pair", "{1,x}"}, {"Count", "2"}});
    EXPECT_THROW(ApplyPairs(list, trace, kRules), ktProp::ktProp_Error);
    EXPECT_EQ(trace.applied, std::vector<std::string>{"Count=1"});
}

TEST(PairTable, TypesDescribeThemselves) {
    // The second argument of ktArrayOf is a length and the third turns it into a minimum: 4 reads
    // "of 4", 6 with true reads "of at least 6", and no length leaves the count out.
    const std::pair<ktPairType, const char*> cases[] = {
        {ktScalar(ktPairType::Boolean), "boolean"},
        {ktScalar(ktPairType::Integer), "integer"},
        {ktScalar(ktPairType::Float), "float"},
        {ktScalar(ktPairType::Text), "text"},
        {ktScalar(ktPairType::None), "any"},
        {ktArrayOf(ktPairType::Integer), "integer array"},
        {ktArrayOf(ktPairType::Float, 4), "float array of 4"},
        {ktArrayOf(ktPairType::Integer, 6, true), "integer array of at least 6"},
        {ktArrayOf(ktPairType::Text), "text array"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.first.Describe(), c.second);
    EXPECT_EQ(kRules[2].decl.type.Describe(), "float array of 2");
}

// A command with two identification pairs, to read them through the table.
class TwoIDs : public ktCommand {
public:
    ktProp ids;
    CString GetClassName() const override { return "TwoIDs"; }
    // GetID is const but returns a mutable list, hence the cast; it is well defined because the
    // tests create their commands as non-const objects. The list stays a member of the command, so
    // the pointer lasts no longer than the command does.
    ktProp* GetID() const override { return const_cast<ktProp*>(&ids); }
    bool ExecuteCmd() override { return true; }
};

// The order decides which missing pair is reported: with ObjectID first, a command without it
// fails before its Level is read.
const ktPairDecl kTwoIDs[] = {
    {"ObjectID", ktScalar(ktPairType::Text), "an object"},
    {"Level", ktScalar(ktPairType::Integer), "a level"},
};

TEST(PairTable, ReadsIdentificationPairsInTableOrderAndNamesTheFirstMissing) {
    TwoIDs command;
    AUptr<RecordingLoger> loger(new RecordingLoger);
    CString object;
    int level = -1;

    // Only the second pair of the table is present, and it is also the first binding. A reader
    // that followed the bindings or the command's list would therefore store 4 in level before it
    // failed.
    command.ids.AddPair("Level", 4);
    // Bound by name: the bindings' order does not matter.
    EXPECT_FALSE(ReadIDs(&command, loger, kTwoIDs, {{"Level", level}, {"ObjectID", object}}));
    EXPECT_EQ(loger->Errors(), std::vector<std::string>{"获取命令TwoIDs的ID参数 ObjectID 失败"});
    EXPECT_EQ(level, -1) << "reading stops at the first missing pair";

    // Emptied so that the check for no messages speaks of the second read alone.
    loger->messages.clear();
    command.ids.AddPair("ObjectID", "box");
    EXPECT_TRUE(ReadIDs(&command, loger, kTwoIDs, {{"Level", level}, {"ObjectID", object}}));
    EXPECT_TRUE(loger->messages.empty());
    EXPECT_EQ(object, "box");
    EXPECT_EQ(level, 4);
}

TEST(PairTable, ATextArrayPairWithFewerValuesThanItsLeastIsRefusedByName) {
    static const ktPairDecl ids[] = {{"Files", ktArrayOf(ktPairType::Text, 2, true), "two files or more"}};
    TwoIDs command;
    AUptr<RecordingLoger> loger(new RecordingLoger);
    // Serves both reads. A size of 2 at the end means that the value of the refused read was not
    // added to those of the accepted one.
    CStringArray files;
    command.ids.AddPair("Files", CString("{a.txt}"));
    EXPECT_FALSE(ReadIDs(&command, loger, ids, {{"Files", files}}));
    EXPECT_EQ(loger->Errors(), std::vector<std::string>{"命令TwoIDs的ID参数 Files 应至少有 2 个值，实际为 1 个"});

    // A new command is needed because a second text pair named Files would be appended behind the
    // first, and a lookup by name finds the first.
    TwoIDs enough;
    enough.ids.AddPair("Files", CString("{a.txt,b.txt}"));
    EXPECT_TRUE(ReadIDs(&enough, loger, ids, {{"Files", files}}));
    EXPECT_EQ(files.GetSize(), 2);
}

TEST(PairTable, BindingsThatDoNotMatchTheTableAreProgrammingErrors) {
    TwoIDs command;
    // Both pairs are present with readable values, so only the bindings can be what stops the
    // calls below.
    command.ids.AddPair("ObjectID", "box");
    command.ids.AddPair("Level", 4);
    AUptr<RecordingLoger> loger(new RecordingLoger);
    CString object, other;
    int level = 0;
    // The three calls leave out a binding, misspell a name while the count is right, and bind a
    // text variable to an integer pair. EXPECT_DEATH runs its statement in a child process, so the
    // test itself goes on after each one.
    EXPECT_DEATH(ReadIDs(&command, loger, kTwoIDs, {{"ObjectID", object}}), "ASSERT");
    EXPECT_DEATH(ReadIDs(&command, loger, kTwoIDs, {{"ObjectID", object}, {"Levle", level}}), "ASSERT");
    EXPECT_DEATH(ReadIDs(&command, loger, kTwoIDs, {{"ObjectID", object}, {"Level", other}}), "ASSERT");
}

TEST(PairTable, FilePathPairsAndTheFilesTheirValuesName) {
    struct Case {
        const char* command;
        // Selects the identification pairs (true) or the property pairs (false). PathName of
        // ktCommandImportGridInit gives its file with true and nothing with false.
        bool idList;
        const char* pair;
        const char* value;
        // Empty when the pair names no file, is not in the chosen list, or belongs to an unknown
        // command; none of these is an error.
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"ktCommandImportGridInit", true, "PathName", "/d/A.EGRID", {"/d/A.EGRID"}},
        {"ktCommandImportRecurWell", true, "PathName", "/d/A.UNRST", {"/d/A.UNRST"}},
        // Split and trimmed as the command reads it (ktPropPair::GetValue
        // of a text array): " /d/p.txt" is the file /d/p.txt.
        {"ktCommandImportTestWell", true, "PathName", "{/d/i.txt, /d/p.txt}", {"/d/i.txt", "/d/p.txt"}},
        {"ktCommandPropertyEdit", false, "PythonFile", "/d/calc.py", {"/d/calc.py"}},
        {"ktCommandPropertyEdit", false, "PythonExpression", "PORO = 1", {}},
        {"ktCommandImportGridInit", false, "PathName", "/d/A.EGRID", {}},
        {"ktCommandImportGridInit", true, "ModelID", "/d/A", {}},
        {"NoSuchCommand", true, "PathName", "/d/A", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> files;
        for (const CString& file : FilePathsOf(c.command, c.idList, c.pair, c.value)) files.push_back(file.str());
        EXPECT_EQ(files, c.files) << c.command << " " << c.pair;
    }
    const std::vector<ktPathPair> paths = PairsWithRole("ktCommandPropertyEdit", ktPairRole::FilePath);
    // An ASSERT, because paths[0] below would be out of range on an empty result.
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_FALSE(paths[0].idList);
    EXPECT_STREQ(paths[0].decl->name, "PythonFile");
    ASSERT_EQ(PairsWithRole("ktCommandPropertyEdit", ktPairRole::PythonCode).size(), 1u);
}

TEST(PairTable, ViewerCommandsDescribeViewerIDFirstAndTheirOwnPairs) {
    const ktCommandPairs* slice = FindCommandPairs("ktCommandSetIJKSliceSC");
    ASSERT_NE(slice, nullptr);
    ASSERT_EQ(slice->ids.size(), 2u);
    EXPECT_STREQ(slice->ids[0].name, "ViewerID");
    EXPECT_STREQ(slice->ids[1].name, "SliceID");
    for (const char* name : {"ISlices", "JSlices", "KSlices", "ISlicesEnable", "JSlicesEnable", "KSlicesEnable"})
        EXPECT_NE(slice->FindProp(name), nullptr) << name;
    // FindProp compares case-sensitively, as the walker does with the names in a list.
    EXPECT_EQ(slice->FindProp("islices"), nullptr);
    EXPECT_EQ(slice->FindProp("ISlices")->type.Describe(), "integer array");

    // Store commands read no viewer.
    const ktCommandPairs* remove = FindCommandPairs("ktCommandRemoveModel");
    ASSERT_NE(remove, nullptr);
    ASSERT_EQ(remove->ids.size(), 1u);
    EXPECT_STREQ(remove->ids[0].name, "ModelID");
    EXPECT_TRUE(remove->props.empty());
}

// Read-backs of property pairs (what the page's undo reads before a command
// runs): each one that reads the state starts from a scope its command has
// (a known scope, or one of its own identification pairs) and gives a JSON
// pointer; the ends of a range name an action of their own command that
// clears it.
TEST(PairTable, ReadBacksNameAScopeOfTheirCommandAndAPointer) {
    // The scopes that need no identification pair. A read-back with a new scope of this kind fails
    // here until its name is added.
    const std::vector<std::string> scopes = {"viewer", "threshold", "plot", "series", "plotAxis"};
    int reading = 0;
    const CStringArray classes = ktCommand::GetRegisteredClassNames();
    for (int c = 0; c < classes.GetSize(); ++c) {
        const ktCommandPairs* pairs = FindCommandPairs(classes[c]);
        // A registered class without a pair table is passed over and not counted as a failure.
        if (!pairs) continue;
        for (const ktPairDecl& decl : pairs->props) {
            const ktReadBack& back = decl.readBack;
            SCOPED_TRACE(classes[c].str() + " " + decl.name);
            if (back.form == ktReadBack::None || back.form == ktReadBack::Opposite) continue;
            ++reading;
            ASSERT_NE(back.scope, nullptr);
            // The vector holds std::string, so the comparison with the const char* scope goes by
            // content and not by address.
            const bool known = std::find(scopes.begin(), scopes.end(), back.scope) != scopes.end();
            EXPECT_TRUE(known || pairs->FindID(back.scope)) << "unknown scope " << back.scope;
            // The Position form is the one reading form that may leave its pointer null.
            if (back.form != ktReadBack::Position) {
                ASSERT_NE(back.pointer, nullptr);
                EXPECT_EQ(back.pointer[0], '/') << back.pointer;
            }
            if (back.clearedBy) {
                const ktPairDecl* clear = pairs->FindProp(back.clearedBy);
                ASSERT_NE(clear, nullptr) << back.clearedBy;
                EXPECT_EQ(clear->type.kind, ktPairType::None) << back.clearedBy << " is not an action";
            }
        }
    }
    // Guards against an empty pass: if no class or read-back were found, the loops above would
    // check nothing and still succeed.
    EXPECT_GT(reading, 0) << "no read-back declared";
}

}  // namespace
