// The GRDECL reader: repeat counts, comments, the "/" terminator, INCLUDE
// relative to the including file, cycles, missing files, wrong counts,
// paths that are not files; and SPE9's own GRDECL against the grid file
// that flow wrote from it.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "VoviTestFiles.h"
#include "ktGrid.h"
#include "vovi.h"

using namespace vovitest;

namespace {

// The folders are made first because ofstream does not create them. The stream is a temporary and
// closes at the end of its statement, so the text is complete before a reader opens the file.
void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

// A 2x1x2 grid of vertical pillars at x = 0, 1, 2 (y = 0, 1); the column
// i = 1 lies 0.5 deeper than the column i = 0 (a throw across the middle
// row of pillars); cell 2 (i 0, k 1) inactive.
const char* const kGrid =
    "-- a faulted box\n"
    "SPECGRID\n 2 1 2 1 F /\n"
    "COORD\n"
    "0 0 900  0 0 1100   1 0 900  1 0 1100   2 0 900  2 0 1100\n"
    "0 1 900  0 1 1100   1 1 900  1 1 1100   2 1 900  2 1 1100 /\n"
    "ZCORN\n"
    "-- per layer: tops of both rows, then bottoms (2NX = 4 values a row)\n"
    "2*1000 2*1000.5  2*1000 2*1000.5\n"
    "2*1001 2*1001.5  2*1001 2*1001.5\n"
    "2*1001 2*1001.5  2*1001 2*1001.5\n"
    "2*1002 2*1002.5  2*1002 2*1002.5 /\n"
    "ACTNUM\n 1 1 0 1 /\n";

}  // namespace

TEST(Grdecl, ReadsKeywordsRepeatsCommentsAndIncludes) {
    const std::string dir = CurrentTestDir();
    // The case file includes props/PORO.INC, which in turn includes PERM.INC by its bare name.
    // That file exists in props alone, so the test fails if names are resolved against the first
    // file's folder.
    WriteText(dir + "/CASE.GRDECL", std::string(kGrid) +
                                        "MAPAXES\n 0 100 0 0 100 0 /\n"
                                        "GRIDUNIT\n 'METRES  ' '  ' /\n"
                                        "INCLUDE\n  'props/PORO.INC' /   -- relative to this file\n"
                                        "NOECHO\n"
                                        "SATNUM\n 2*1 1*7 2 /\n");
    // The slash directly after 0.4 must end the list as a separate one does.
    WriteText(dir + "/props/PORO.INC", "PORO\n 0.1 0.2\n 0.3 0.4/\nINCLUDE\n PERM.INC /\n");
    WriteText(dir + "/props/PERM.INC", "PERMX\n 4*250.5 /\n");
    ktGrdeclFile file(CString(dir + "/CASE.GRDECL"));
    ASSERT_TRUE(file.Read()) << file.GetErrorMessage().str();
    const EclGridCase& c = file.GetCase();
    EXPECT_EQ(std::vector<int>(c.dims.get(), c.dims.get() + 3), (std::vector<int>{2, 1, 2}));
    // The grid has 3 * 2 pillars of 6 numbers, which gives 36, and 4 cells of 8 corners, which
    // gives 32.
    EXPECT_EQ(c.coordCount, 36);
    EXPECT_EQ(c.zcornCount, 32);
    // The first row reads 1000, 1000, 1000.5, 1000.5 once the repeats are expanded, so index 2 is
    // the first corner of the deeper column.
    EXPECT_EQ(c.zcorn[2], 1000.5f);
    EXPECT_EQ(c.zcorn[31], 1002.5f);
    ASSERT_EQ(c.GetCells(), 3);
    ASSERT_TRUE(c.actnum);
    // The case keeps ACTNUM for the four grid cells, although GetCells counts the three active
    // ones.
    EXPECT_EQ(std::vector<int>(c.actnum.get(), c.actnum.get() + 4), (std::vector<int>{1, 1, 0, 1}));
    AUptr<ktGrid> grid = ktGrid::CreateCornerPoint("G", c.dims, c.coord, c.coordCount, c.zcorn, c.zcornCount, c.actnum);
    ASSERT_TRUE(grid);
    // Cell 2 is inactive, so the third active cell has the natural index 3.
    EXPECT_EQ(grid->GetCellNaturalIndex(2), 3);
    EXPECT_EQ(c.mapAxes, (std::vector<float>{0, 100, 0, 0, 100, 0}));
    EXPECT_EQ(c.gridUnit.str(), "METRES");
    ASSERT_EQ(c.properties.size(), 3u);
    // The properties stand in the order in which their keywords are met, with an included file
    // taking the place of its INCLUDE: PORO, PERMX, SATNUM.
    EXPECT_EQ(c.properties[0]->name.str(), "PORO");
    EXPECT_EQ(c.properties[0]->unit.str(), "FRAC");
    const float* poro = c.properties[0]->data.as<float>();
    // Four values were given; 0.3 belongs to the inactive cell 2 and is dropped. In SATNUM the 7
    // goes the same way.
    EXPECT_EQ(std::vector<float>(poro, poro + 3), (std::vector<float>{0.1f, 0.2f, 0.4f}));
    EXPECT_EQ(c.properties[1]->name.str(), "PERMX");
    EXPECT_EQ(c.properties[1]->unit.str(), "MD");
    EXPECT_EQ(c.properties[2]->name.str(), "SATNUM");
    ASSERT_TRUE(c.properties[2]->IsIntType());
    const int* satnum = c.properties[2]->data.as<int>();
    EXPECT_EQ(std::vector<int>(satnum, satnum + 3), (std::vector<int>{1, 1, 2}));

    ktGrdeclFile gridOnly(CString(dir + "/CASE.GRDECL"));
    // With false the same file yields the grid without its properties.
    ASSERT_TRUE(gridOnly.Read(false));
    EXPECT_TRUE(gridOnly.GetCase().properties.empty());
}

TEST(Grdecl, FaultyFilesAreRefusedNamingWhatIsWrong) {
    const std::string dir = CurrentTestDir();
    struct Case {
        const char* what;
        std::string text;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"wrong ZCORN count", "SPECGRID\n 2 1 2 /\nCOORD\n 36*1 /\nZCORN\n 31*1 /\n",
         "关键字 ZCORN 有 31 个值，应有 32 个"},
        {"wrong PORO count", std::string(kGrid) + "PORO\n 3*0.2 /\n", "关键字 PORO 有 3 个值，应有 4 个"},
        // Repeats are kept as runs: a short text asking for 8 GB is refused
        // by its count without allocating them.
        {"repeat far beyond the grid", std::string(kGrid) + "PORO\n 2000000000*0.2 /\n",
         "关键字 PORO 有 2000000000 个值，应有 4 个"},
        {"no dimensions", "COORD\n 36*1 /\n", "没有 SPECGRID 或 DIMENS"},
        // 24 bytes: the three dimensions are taken without expanding the rest.
        {"dimensions as a huge repeat", "SPECGRID\n2000000000*1 /", "没有 COORD"},
        {"a value beyond float", std::string(kGrid) + "PORO\n 0.1 1e40 0.1 0.1 /\n",
         "关键字 PORO 的值 \"1e40\" 超出单精度浮点数的范围"},
        {"a value beyond double", std::string(kGrid) + "PERMX\n 4*-1e400 /\n",
         "关键字 PERMX 的值 \"4*-1e400\" 超出单精度浮点数的范围"},
        {"a word among the values", std::string(kGrid) + "PORO\n 0.1 abc 0.1 0.1 /\n",
         "关键字 PORO 有 3 个值，应有 4 个（\"abc\" 不是数）"},
        // 2^31 is the float nearest INT_MAX; converting it to int would overflow.
        {"dimension beyond int", "SPECGRID\n 2147483648 1 1 /\n", "关键字 SPECGRID 的网格维数无效"},
        {"ACTNUM beyond int", "SPECGRID\n 2 1 2 /\nCOORD\n 36*1 /\nZCORN\n 32*1 /\nACTNUM\n 1 1e20 1 1 /\n",
         "关键字 ACTNUM 的值 1e+20 超出整数范围"},
        {"SATNUM beyond int", std::string(kGrid) + "SATNUM\n 1 -3e9 1 1 /\n", "关键字 SATNUM 的值 -3e+09 超出整数范围"},
        {"no terminator", "SPECGRID\n 2 1 2\n", "缺少结束符 /"},
        {"bad repeat", "SPECGRID\n 2 1 2 /\nCOORD\n x*1 /\n", "重复次数 \"x*1\" 无效"},
        {"missing include", "INCLUDE\n 'NOWHERE.INC' /\n", "INCLUDE 的文件 " + dir + "/NOWHERE.INC 不存在"},
        {"include of itself", "INCLUDE\n 'bad.GRDECL' /\n", "循环包含"},
        {"include of a folder", "INCLUDE\n 'sub' /\n", "不是普通文件"},
        {"values where a keyword belongs", "SPECGRID\n 2 1 2 /\n 5 /\n", "此处应为关键字"},
    };
    std::filesystem::create_directories(dir + "/sub");
    for (const Case& c : cases) {
        WriteText(dir + "/bad.GRDECL", c.text);
        ktGrdeclFile file(CString(dir + "/bad.GRDECL"));
        EXPECT_FALSE(file.Read()) << c.what;
        const std::string error = file.GetErrorMessage().str();
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find("文件 " + dir), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(file.GetCase().GetCells(), 0);
    }
    // A cycle through two files.
    WriteText(dir + "/a.GRDECL", "INCLUDE\n 'b.GRDECL' /\n");
    WriteText(dir + "/b.GRDECL", "INCLUDE\n 'a.GRDECL' /\n");
    ktGrdeclFile cycle(CString(dir + "/a.GRDECL"));
    EXPECT_FALSE(cycle.Read());
    EXPECT_NE(cycle.GetErrorMessage().str().find("循环包含"), std::string::npos);
    // A FIFO is refused before it is opened (opening it would block).
    ASSERT_EQ(mkfifo((dir + "/pipe.GRDECL").c_str(), 0600), 0);
    ktGrdeclFile pipe(CString(dir + "/pipe.GRDECL"));
    EXPECT_FALSE(pipe.Read());
    EXPECT_NE(pipe.GetErrorMessage().str().find("不是普通文件"), std::string::npos);
}

// A file saved with a UTF-8 byte-order mark reads as without it; a value
// too small for a float reads as the float nearest it.
TEST(Grdecl, AByteOrderMarkAndTinyValuesAreRead) {
    const std::string dir = CurrentTestDir();
    WriteText(dir + "/BOM.GRDECL", "\xEF\xBB\xBF" + std::string(kGrid) + "PORO\n 1e-60 0.2 0.3 0.4 /\n");
    ktGrdeclFile file(CString(dir + "/BOM.GRDECL"));
    ASSERT_TRUE(file.Read()) << file.GetErrorMessage().str();
    ASSERT_EQ(file.GetCase().properties.size(), 1u);
    EXPECT_EQ(file.GetCase().properties[0]->data.as<float>()[0], 0.0f);
    EXPECT_EQ(file.GetCase().properties[0]->data.as<float>()[2], 0.4f);  // the active cells: 0, 1, 3
}

// Memory running out in a read names the file and the keyword, in a child
// limited to 1 GB of address space (not under ASan, which reserves more
// than that for itself).
TEST(Grdecl, RunningOutOfMemoryNamesTheFileAndTheKeyword) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit does not work under ASan";
#else
    const std::string dir = CurrentTestDir();
    // 1000 x 1000 x 250 cells: ZCORN's 2e9 values need 8 GB.
    WriteText(dir + "/BIG.GRDECL", "SPECGRID\n 1000 1000 250 /\nCOORD\n 6012006*1 /\nZCORN\n 2000000000*1 /\n");
    const std::string result = dir + "/result.txt";
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit memory{rlim_t(1) << 30, rlim_t(1) << 30};
        ::setrlimit(RLIMIT_AS, &memory);
        ::alarm(60);
        ktGrdeclFile file(CString(dir + "/BIG.GRDECL"));
        const bool read = file.Read();
        std::ofstream(result) << file.GetErrorMessage().str();
        ::_exit(read ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream in(result);
    const std::string message((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(message, "内存不足：读取文件 " + dir + "/BIG.GRDECL 的关键字 ZCORN时无法分配内存");
#endif
}

// flow's grid file of SPE9 holds the pillars and depths of SPE9.GRDECL.
TEST(Grdecl, Spe9MatchesTheGridFileFlowWroteFromIt) {
    const std::string base = std::string(DOVAZODO_SOURCE_DIR) + "/tests/data/ecl/spe9/";
    ktGrdeclFile text(CString(base + "SPE9.GRDECL"));
    ASSERT_TRUE(text.Read()) << text.GetErrorMessage().str();
    ktEclGridFile binary(CString(base + "SPE9_CP_SHORT.EGRID"));
    // The binary file is read without its properties too; the comparison concerns the geometry.
    ASSERT_TRUE(binary.Read(false)) << binary.GetErrorMessage().str();
    const EclGridCase &a = text.GetCase(), &b = binary.GetCase();
    EXPECT_EQ(std::vector<int>(a.dims.get(), a.dims.get() + 3), std::vector<int>(b.dims.get(), b.dims.get() + 3));
    EXPECT_EQ(a.GetCells(), b.GetCells());
    // Fatal, since the loops below use one count to index both arrays.
    ASSERT_EQ(a.coordCount, b.coordCount);
    ASSERT_EQ(a.zcornCount, b.zcornCount);
    // A tolerance is needed here, unlike between two readers of one binary file: decimal text and
    // a file written by another program need not round alike.
    for (long long v = 0; v < a.coordCount; ++v) ASSERT_NEAR(a.coord[v], b.coord[v], 1e-2) << v;
    for (long long v = 0; v < a.zcornCount; ++v) ASSERT_NEAR(a.zcorn[v], b.zcorn[v], 1e-2) << v;
}
