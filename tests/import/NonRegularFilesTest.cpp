// Import paths that are not regular files: a FIFO used to block the import
// forever, /dev/zero as a test profile grew memory without end. Every
// reader refuses them with a message naming the file, and the import fails.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <sstream>

#include "DataFile.h"
#include "ImportTestSupport.h"

using namespace importtest;

namespace {

// Runs `body` on a thread. When it has not ended after a few seconds, it is
// blocked on `fifo`: opening and closing the FIFO's writing end lets it see
// the end of the data, and the test reports the hang.
bool RunUnblocked(const std::string& fifo, const std::function<bool()>& body, bool& hung) {
    std::future<bool> done = std::async(std::launch::async, body);
    hung = false;
    while (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        hung = true;
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    return done.get();
}

class SpecialFiles : public ImportTest {
protected:
    void SetUp() override {
        fifo = File("data.fifo");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        WriteInit(File("BOX.INIT"), FullBoxInit(2, 2, 1));
        WriteProfile(File("P.PRF"), stDataLine::nProducerType, {});
    }
    std::string fifo;
};

}  // namespace

TEST_F(SpecialFiles, EveryImportRefusesAFifoWithoutBlocking) {
    struct Case {
        const char* className;
        std::function<ktProp()> ids;
    };
    const std::vector<Case> cases = {
        {"ktCommandImportGridInit", [&] { return GridInitIDs(fifo, "F"); }},
        {"ktCommandImportRecurWell", [&] { return RecurIDs(fifo); }},
        {"ktCommandImportTestWell", [&] { return TestWellIDs("{" + fifo + "," + File("P.PRF") + "}"); }},
        {"ktCommandImportTestWell", [&] { return TestWellIDs("{" + File("P.PRF") + "," + fifo + "}"); }},
    };
    ASSERT_TRUE(Run("ktCommandImportGridInit", GridInitIDs(File("BOX.INIT"))));
    for (const Case& c : cases) {
        ClearMessages();
        bool hung = false;
        EXPECT_FALSE(RunUnblocked(fifo, [&] { return Run(c.className, c.ids()); }, hung)) << c.className;
        EXPECT_FALSE(hung) << c.className << " blocked on the FIFO";
        EXPECT_FALSE(Errors().empty()) << c.className;
    }
    EXPECT_TRUE(store.Find("F").IsEmpty());
}

TEST_F(SpecialFiles, ReadersNameTheFileThatIsNotRegular) {
    const std::string expected = "文件 " + fifo + " 不是普通文件";
    bool hung = false;
    ktTORVInitFile init{CString(fifo)};
    EXPECT_FALSE(RunUnblocked(fifo, [&] { return init.Read(); }, hung));
    EXPECT_FALSE(hung);
    EXPECT_EQ(init.GetErrorMessage().str(), expected);

    ktTORVRecurrentFile recurrent{CString(fifo)};
    EXPECT_FALSE(RunUnblocked(fifo, [&] { return recurrent.Read(); }, hung));
    EXPECT_EQ(recurrent.GetErrorMessage().str(), expected);

    for (const char* device : {"/dev/zero", "/dev/null"}) {
        ktTestProfileFile profiles{CString(device), CString(File("P.PRF"))};
        EXPECT_FALSE(profiles.Read()) << device;
        EXPECT_EQ(profiles.GetErrorMessage().str(), std::string("文件 ") + device + " 不是普通文件");
    }
    ktTestProfileFile folder{CString(host.dir.path.string()), CString(File("P.PRF"))};
    EXPECT_FALSE(folder.Read());
    EXPECT_EQ(folder.GetErrorMessage().str(), "文件 " + host.dir.path.string() + " 不是普通文件");
}

TEST_F(SpecialFiles, ATestProfileLineOverTheBoundIsRefusedWithItsNumber) {
    {
        std::ofstream out(File("LONG.PRF"), std::ios::binary);
        out << "# producer\n" << std::string(kMaxDataLineBytes + 1, 'x');
    }
    ktTestProfileFile profiles{CString(File("LONG.PRF")), CString(File("P.PRF"))};
    EXPECT_FALSE(profiles.Read());
    EXPECT_EQ(profiles.GetErrorMessage().str(),
              "文件 " + File("LONG.PRF") + " 第 2 行超过 " + std::to_string(kMaxDataLineBytes) + " 字节");
}

TEST(DataLines, LinesAreCutAtLineEndsAndBounded) {
    struct Case {
        std::string text;
        size_t bound;
        std::vector<std::string> lines;  // "!" marks a line over the bound
    } cases[] = {
        {"", 8, {}},
        {"a\n\nb", 8, {"a", "", "b"}},
        {"a\r\nb\n", 8, {"a\r", "b"}},
        {"12345678\n123456789\nz", 8, {"12345678", "!"}},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        std::vector<std::string> got;
        std::string line;
        for (DataLine read; (read = AfxReadDataLine(in, line, c.bound)) != DataLine::End;) {
            got.push_back(read == DataLine::TooLong ? "!" : line);
            if (read == DataLine::TooLong) break;
        }
        EXPECT_EQ(got, c.lines) << c.text;
    }
}
