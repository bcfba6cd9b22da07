// The console logger and progress reporter on a stream that is no terminal:
// every line as before and in order, handed over in a few writes, and a
// warning or error (with everything before it) at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ConsoleLoger.h"

namespace {

// A stream that counts the writes that reach it.
struct CountingStream {
    std::string text;
    int writes = 0;
    std::FILE* file = nullptr;

    CountingStream() {
        cookie_io_functions_t io{};
        io.write = [](void* self, const char* data, size_t size) -> ssize_t {
            CountingStream* s = static_cast<CountingStream*>(self);
            s->text.append(data, size);
            ++s->writes;
            return static_cast<ssize_t>(size);
        };
        file = fopencookie(this, "w", io);
        std::setvbuf(file, nullptr, _IONBF, 0);  // as stderr: every fwrite is a write
    }
    ~CountingStream() { std::fclose(file); }
};

TEST(ConsoleOutput, ProgressLinesGoOutInBatchesInOrderAndErrorsAtOnce) {
    CountingStream out;
    CConsoleProgresser progress(out.file);
    AUptr<CLoger> loger(new CConsoleLoger(out.file));
    std::string expected = "开始执行命令\n";
    progress.BeginReport("开始执行命令");
    for (int i = 0; i < 2000; ++i) {
        progress.Reporting("执行命令ktCommandViewerSet", i / 20);
        char line[64];
        std::snprintf(line, sizeof line, "%3d%% 执行命令ktCommandViewerSet\n", i / 20);
        expected += line;
        if (i == 1000) {
            loger->Message("设置成功", CLoger::Infomation);
            expected += "info: 设置成功\n";
        }
    }
    const int before = out.writes;
    EXPECT_LE(before, 5) << "not one write per line";
    loger->Message("执行命令出错", CLoger::Error);
    expected += "error: 执行命令出错\n";
    EXPECT_EQ(out.text, expected) << "an error goes out at once, after every line before it";
    EXPECT_GT(out.writes, before);

    // Percentages outside 0..100 are clamped; text in the code page goes out as UTF-8.
    progress.Reporting("执行命令ktCommandViewerSet", -5);
    progress.Reporting("\xD6\xB4\xD0\xD0", 7);
    progress.Reporting("执行命令ktCommandViewerSet", 250);
    progress.EndReport("就绪");
    expected += "  0% 执行命令ktCommandViewerSet\n  7% 执行\n100% 执行命令ktCommandViewerSet\n就绪\n";
    EXPECT_EQ(out.text, expected) << "the end of a report goes out at once";
}

}  // namespace
