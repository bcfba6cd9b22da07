// ktCommandSetActiveViewer replayed by the program: later commands act on the
// viewer it made active, the state names that viewer, and every record stays
// in the one command log of the session, the switch included.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "TestHost.h"
#include "FileText.h"

namespace {

const std::string kProgram = std::string(DOVAZODO_BINARY_DIR) + "/bin/dovazodo";

std::string Command(const std::string& name, const std::string& viewer, const std::string& prop = "") {
    return "<Command>\n<commandname>" + name + "</commandname>\n<id_pair>ViewerID | " + viewer + "</id_pair>\n" +
           (prop.empty() ? "" : "<prop_pair>" + prop + "</prop_pair>\n") + "</Command>\n";
}

void WriteCommands(const std::string& path, const std::string& commands) {
    std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<CommandLogFile>\n<Author>author</Author>\n"
                        << commands << "</CommandLogFile>\n";
}

int Play(const TempDir& dir, const std::string& args) {
    const std::string command = "cd \"" + dir.path.string() + "\" && \"" + kProgram + "\" play " + args +
                                " >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int SingleColour(const nlohmann::json& state, const std::string& viewer) {
    for (const nlohmann::json& v : state["viewers"])
        if (v["name"] == viewer) return v["topObject"]["singleColor"].get<int>();
    ADD_FAILURE() << "no viewer " << viewer;
    return -1;
}

TEST(ActiveViewer, ReplayedSwitchMovesLaterCommandsAndKeepsOneLog) {
    if (!std::filesystem::exists(kProgram)) GTEST_SKIP() << kProgram << " is not built";
    TempDir dir;
    // In playback a viewer command acts on the active view's viewer,
    // whatever its "ViewerID" says.
    WriteCommands(dir.File("commands.xml"),
                  Command("ktCommandSetBackground", "A", "SingleColor | 255") +
                      Command("ktCommandSetActiveViewer", "B") +
                      Command("ktCommandSetBackground", "B", "SingleColor | 65280"));
    ASSERT_EQ(Play(dir, "commands.xml --viewer A --viewer B --log session.xml --state state.json"), 0)
        << ReadFile(dir.File("err.txt"));
    const nlohmann::json state = nlohmann::json::parse(ReadFile(dir.File("state.json")));
    EXPECT_EQ(state["activeViewer"], "B");
    EXPECT_EQ(SingleColour(state, "A"), 255);
    EXPECT_EQ(SingleColour(state, "B"), 65280);
    // The session's log holds all three, in order; B's own file none.
    const std::string log = ReadFile(dir.File("session.xml"));
    const size_t first = log.find("SingleColor | 255"), change = log.find("ktCommandSetActiveViewer"),
                 last = log.find("SingleColor | 65280");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(change, std::string::npos);
    ASSERT_NE(last, std::string::npos);
    EXPECT_LT(first, change);
    EXPECT_LT(change, last);
    EXPECT_FALSE(std::filesystem::exists(dir.File("CommandFile_B.xml")));

    // The log replays to the same state.
    ASSERT_EQ(Play(dir, "session.xml --viewer A --viewer B --log again.xml --state again.json"), 0)
        << ReadFile(dir.File("err.txt"));
    const nlohmann::json again = nlohmann::json::parse(ReadFile(dir.File("again.json")));
    EXPECT_EQ(again["activeViewer"], "B");
    EXPECT_EQ(SingleColour(again, "B"), 65280);
    EXPECT_EQ(again["viewers"], state["viewers"]);

    // A name that is no viewer fails the playback with the not-found message.
    WriteCommands(dir.File("bad.xml"), Command("ktCommandSetActiveViewer", "C"));
    EXPECT_NE(Play(dir, "bad.xml --viewer A --viewer B --log bad-log.xml"), 0);
    const std::string err = ReadFile(dir.File("err.txt"));
    EXPECT_NE(err.find("C"), std::string::npos) << err;
    EXPECT_NE(err.find("不能找到对象"), std::string::npos) << err;
}

}  // namespace
