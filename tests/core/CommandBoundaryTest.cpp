// The command library's sources reach the viewer engine through its
// interfaces only, and each source includes its own header first.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// The file a line '#include "NAME"' names, or empty.
std::string QuotedInclude(const std::string& line) {
    // The text must start the line exactly, so an angle-bracket include yields an empty string.
    // For '#include "a.h"' the directive takes 10 characters, the closing quote is at 13, and
    // substr(10, 3) gives a.h.
    const std::string directive = "#include \"";
    if (line.compare(0, directive.size(), directive) != 0) return std::string();
    const size_t end = line.find('"', directive.size());
    return end == std::string::npos ? std::string() : line.substr(directive.size(), end - directive.size());
}

TEST(CommandBoundary, SourcesIncludeTheEnginesInterfacesNotItsClasses) {
    const fs::path source(DOVAZODO_SOURCE_DIR);
    // Names on this list may be included even when they are found among the engine's headers; a
    // header that is not in ro3d passes with or without an entry here.
    const std::set<std::string> interfaces = {"EngineInterfaces.h", "Interfaces.h", "ModelInterfaces.h",
                                              "VisualInterfaces.h", "AVS3D.h", "ktSCResult.h"};
    std::set<std::string> engineHeaders;
    for (const auto& entry : fs::directory_iterator(source / "ro3d"))
        if (entry.path().extension() == ".h") engineHeaders.insert(entry.path().filename().string());
    // With an empty set every check below would pass without testing anything, so one known header
    // must be found first.
    ASSERT_TRUE(engineHeaders.count("ModelGroupObj.h")) << "the engine's headers are where this test looks";

    int files = 0;
    for (const auto& entry : fs::directory_iterator(source / "dovazodo")) {
        const std::string name = entry.path().filename().string();
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        ++files;
        std::ifstream in(entry.path());
        std::string line, first;
        while (std::getline(in, line)) {
            const std::string header = QuotedInclude(line);
            if (header.empty()) continue;
            // Only the first quoted include is kept; angle-bracket includes before it do not
            // count.
            if (first.empty()) first = header;
            EXPECT_FALSE(engineHeaders.count(header) && !interfaces.count(header))
                << "dovazodo/" << name << " includes the engine's " << header << "; use EngineInterfaces.h";
        }
        // Works on a copy of the path. A .cpp with no header of the same name beside it is exempt
        // from the order check.
        const fs::path own = fs::path(entry.path()).replace_extension(".h");
        if (ext == ".cpp" && fs::exists(own)) {
            EXPECT_EQ(first, own.filename().string()) << "dovazodo/" << name << " includes its own header first";
        }
    }
    // Guards against a pass that comes from looking at too few files.
    EXPECT_GT(files, 40);
}

}  // namespace
