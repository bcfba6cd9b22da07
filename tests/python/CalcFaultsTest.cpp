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

namespace {

// A command file of calculator records over "Group1" of "View1", one
// record per list of property pair texts.
std::string CalcFile(const Calc& calc, const std::vector<std::vector<std::string>>& records) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<CommandLogFile>\n";
    for (const auto& pairs : records) {
        xml += "<Command>\n<commandname>ktCommandPropertyEdit</commandname>\n"
               "<id_pair>ViewerID | View1</id_pair>\n<id_pair>ModelGroupObjID | Group1</id_pair>\n"
               "<id_pair>SCResultType | 0</id_pair>\n";
        for (const std::string& pair : pairs) xml += "<prop_pair>" + pair + "</prop_pair>\n";
        xml += "</Command>\n";
    }
    const std::string file = calc.host.dir.File("calc.xml");
    WriteFile(file, xml + "</CommandLogFile>\n");
    return file;
}

}  // namespace

// "PythonExpression | SATNUM_I = SATNUM_I | 4" is cut at its last "|": the
// pair used to be ignored as an unknown name and the command reported
// success without running anything.
TEST(CalcFaults, CodeCutAtABarFailsTheCommandAndNamesThePair) {
    Calc calc;
    const std::vector<float> satnum = calc.Values("SATNUM");
    EXPECT_FALSE(AfxPlayCommandFile(CString(CalcFile(
        calc, {{"PythonExpression | SATNUM_I = 0"}, {"PythonExpression | SATNUM_I = SATNUM_I | 4"}}))));
    const std::string name = "PythonExpression | SATNUM_I = SATNUM_I";
    ASSERT_FALSE(calc.host.loger->Errors().empty());
    EXPECT_EQ(calc.host.loger->Errors()[0], "命令ktCommandPropertyEdit的属性参数 \"" + name +
                                                "\" 不是 PythonExpression 或 PythonFile: 值中的 \"|\" "
                                                "被当作名称与值的分隔符, 按位或请写 numpy.bitwise_or(a, b)");
    EXPECT_EQ(calc.Values("SATNUM"), std::vector<float>(24, 0.0f));  // the first record ran

    // The documented way, and a file path cut the same way.
    calc.host.loger->messages.clear();
    ASSERT_TRUE(AfxPlayCommandFile(CString(CalcFile(
        calc, {{"PythonExpression | import numpy\nSATNUM_I = numpy.bitwise_or(SATNUM_I + 1, 4)"},
               {"Unknown | ignored"}}))))
        << calc.Errors();
    EXPECT_EQ(calc.Values("SATNUM"), std::vector<float>(24, 5.0f));
    EXPECT_FALSE(AfxPlayCommandFile(CString(CalcFile(calc, {{"PythonFile | /tmp/a|b.py"}}))));
    ASSERT_FALSE(calc.host.loger->Errors().empty());
    EXPECT_EQ(calc.host.loger->Errors()[0].find("命令ktCommandPropertyEdit的属性参数 \"PythonFile | /tmp/a\""), 0u);
    EXPECT_NE(calc.Values("SATNUM"), satnum);
}
