// Faults of the calculator found from outside, each through the command:
// special files as "PythonFile", and the other regressions below.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>

#include "CalcFixture.h"
#include "DataFile.h"

namespace {

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

}  // namespace

// A FIFO used to block the command forever, /dev/zero to fill the memory
// and /dev/urandom to run while the temporary copy grew.
TEST(CalcFaults, APythonFileThatIsNotRegularIsRefusedWithItsName) {
    Calc calc;
    const std::string fifo = calc.host.dir.File("calc.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<float> poro = calc.Values("PORO");
    for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/dev/urandom"), calc.host.dir.path.string()}) {
        calc.host.loger->messages.clear();
        std::future<bool> done = std::async(std::launch::async, [&] { return calc.Run({{"PythonFile", path}}); });
        bool hung = false;
        while (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            hung = true;  // let a reader blocked on the FIFO see its end
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
        EXPECT_FALSE(done.get()) << path;
        EXPECT_FALSE(hung) << path;
        EXPECT_EQ(calc.host.loger->Errors(),
                  (std::vector<std::string>{"打开文件" + path + "失败", "文件 " + path + " 不是普通文件"}));
    }
    EXPECT_EQ(calc.Values("PORO"), poro);
}

TEST(CalcFaults, APythonFileLineOverTheBoundRunsNothing) {
    Calc calc;
    const std::string file = calc.host.dir.File("long.py");
    WriteFile(file, "PORO_I = 0\n# " + std::string(kMaxDataLineBytes, 'x') + "\n");
    const std::vector<float> poro = calc.Values("PORO");
    EXPECT_FALSE(calc.Run({{"PythonFile", file}}));
    EXPECT_EQ(calc.host.loger->Errors(),
              (std::vector<std::string>{"文件 " + file + " 第 2 行超过 " + std::to_string(kMaxDataLineBytes) + " 字节",
                                        "执行文件" + file + "失败"}));
    EXPECT_EQ(calc.Values("PORO"), poro);
}
