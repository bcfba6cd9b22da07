// dovazodo play --snapshot / --snapshot-dir / --size, run as a program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "TestHost.h"

namespace {

const std::string kProgram = std::string(DOVAZODO_BINARY_DIR) + "/bin/dovazodo";

// Width and height from a PNG file's header; false when it is no PNG.
bool PngSize(const std::string& path, int& width, int& height) {
    // The 24 bytes are the 8-byte signature, a 4-byte chunk length, the chunk type at offset 12,
    // then width at 16 and height at 20. A shorter file fails the read, and on every false return
    // width and height keep their old values.
    std::ifstream in(path, std::ios::binary);
    unsigned char head[24] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!std::equal(signature, signature + 8, head) || std::string(head + 12, head + 16) != "IHDR") return false;
    // PNG stores integers high byte first, so 0 0 0 64 reads as 64 on a host of either byte order.
    width = head[16] << 24 | head[17] << 16 | head[18] << 8 | head[19];
    height = head[20] << 24 | head[21] << 16 | head[22] << 8 | head[23];
    return true;
}

class SnapshotCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running.
        if (!std::filesystem::exists(kProgram)) GTEST_SKIP() << kProgram << " is not built";
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before Play starts the program.
        std::ofstream(dir.File("commands.xml"))
            << "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<CommandLogFile>\n<Author>author</Author>\n"
               "<Command>\n<commandname>ktCommandSetBackground</commandname>\n<id_pair>ViewerID | A</id_pair>\n"
               "<prop_pair>SingleColor | 255</prop_pair>\n</Command>\n</CommandLogFile>\n";
    }
    // Returns the exit code, or -1 when the program did not exit normally. The shell splits
    // options into words, so callers must quote paths inside it.
    int Play(const std::string& options) {
        const std::string command = "\"" + kProgram + "\" play \"" + dir.File("commands.xml") + "\" --log \"" +
                                    dir.File("log.xml") + "\" " + options + " >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    TempDir dir;
};

TEST_F(SnapshotCliTest, ActiveViewerAndEveryViewerAtTheSizeGiven) {
    const std::string pictures = dir.File("pictures");
    ASSERT_EQ(Play("--viewer A --viewer ../B --snapshot \"" + dir.File("a.png") + "\" --snapshot-dir \"" + pictures +
                   "\" --size 64x48"),
              0);
    int width = 0, height = 0;
    ASSERT_TRUE(PngSize(dir.File("a.png"), width, height));
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
    EXPECT_TRUE(PngSize(pictures + "/A.png", width, height));
    // The name's path separator stays inside the folder.
    EXPECT_TRUE(PngSize(pictures + "/_.._B.png", width, height));
    // Joined unchanged to the folder, ../B would have landed here, beside pictures.
    EXPECT_FALSE(std::filesystem::exists(dir.File("B.png")));

    // Without --size the picture is expected to be 1024 x 768.
    ASSERT_EQ(Play("--snapshot \"" + dir.File("b.png") + "\""), 0);
    ASSERT_TRUE(PngSize(dir.File("b.png"), width, height));
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
}

TEST_F(SnapshotCliTest, BadSizesAndUnwritablePictures) {
    // Exit code 2 marks a rejected size, distinct from the 1 expected below for a picture that
    // cannot be written.
    for (const char* size : {"0x10", "10x", "x10", "10x10x10", "20000x10", "-5x5", "axb"})
        EXPECT_EQ(Play(std::string("--snapshot x.png --size ") + size), 2) << size;
    EXPECT_EQ(Play("--snapshot \"" + dir.File("missing/a.png") + "\""), 1);
}

}  // namespace
