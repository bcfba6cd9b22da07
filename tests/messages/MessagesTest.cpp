// Messages in the user's language: the language chosen as gettext chooses
// it (and by --lang), the texts as written where the locale names none, and
// an English text in the catalogue for every message of the sources.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "FileKind.h"
#include "Messages.h"
#include "TestHost.h"
#include "ktEclGridFile.h"
#include "ktTORVInitFile.h"
#include "FileText.h"

namespace {

const std::string kProgram = std::string(DOVAZODO_BINARY_DIR) + "/bin/dovazodo";
const std::string kSources = DOVAZODO_SOURCE_DIR;

bool HaveTool(const char* name) { return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

TEST(Messages, LanguageIsChosenAsGettextChoosesIt) {
    if (!std::filesystem::exists(kProgram)) GTEST_SKIP() << kProgram << " is not built";
    TempDir dir;
    const std::string missing = dir.File("missing.xml");
    const std::string english = "error: Command file " + missing + " does not exist";
    const std::string chinese = "error: 命令文件" + missing + "不存在";
    const struct {
        const char* environment;  // set on top of an environment without any locale variable
        const char* options;      // before the subcommand
        bool english;
    } cases[] = {
        {"", "", false},
        {"LANG=C", "", false},
        {"LANG=POSIX", "", false},
        {"LANG=C.UTF-8", "", false},
        {"LANG=en_US.UTF-8", "", true},
        {"LC_MESSAGES=en_GB.UTF-8 LANG=C", "", true},
        {"LC_ALL=C LANG=en_US.UTF-8", "", false},
        {"LC_ALL=en_US.UTF-8 LC_MESSAGES=C", "", true},
        {"LANG=zh_CN.UTF-8", "", false},
        {"LANGUAGE=en LANG=zh_CN.UTF-8", "", true},
        {"LANGUAGE=en", "", false},  // gettext ignores LANGUAGE in the C locale
        {"", "--lang en", true},
        {"", "--lang en_US", true},
        {"LANG=en_US.UTF-8", "--lang C", false},
        {"LANG=en_US.UTF-8", "--lang zh_CN", false},
    };
    for (const auto& c : cases) {
        const std::string command = "env -u LC_ALL -u LC_MESSAGES -u LANG -u LANGUAGE " + std::string(c.environment) +
                                    " \"" + kProgram + "\" " + c.options + " play \"" + missing + "\" 2>\"" +
                                    dir.File("err.txt") + "\"";
        EXPECT_NE(std::system(command.c_str()), 0) << command;
        const std::string err = ReadFile(dir.File("err.txt"));
        EXPECT_NE(err.find(c.english ? english : chinese), std::string::npos)
            << c.environment << " " << c.options << ":\n" << err;
    }
}

// In a process of its own (this test program): the library's texts follow
// AfxSetMessageLanguage, and a format keeps its conversions.
TEST(Messages, TranslatedFormatsKeepTheirConversions) {
    ASSERT_STRNE(AfxMessageFolder(), "") << "no share/locale beside the library";
    AfxSetMessageLanguage("en");
    EXPECT_STREQ(AfxTr("不能找到对象 %s"), "Cannot find object %s");
    EXPECT_STREQ(AfxTr("no such message"), "no such message");
    AfxSetMessageLanguage("C");
    EXPECT_STREQ(AfxTr("不能找到对象 %s"), "不能找到对象 %s");
}

// The readers' messages are whole sentences in either language: the frame
// naming the file and line or offset, and the reason within it.
TEST(Messages, ReaderMessagesAreWholeSentencesInEitherLanguage) {
    TempDir dir;
    const std::string grid = dir.File("bad.GRDECL"), torv = dir.File("empty.INIT");
    std::ofstream(grid) << "SPECGRID\n 2 1 1 /\nCOORD\n 36*1 /\nZCORN\n 16*1 /\nPORO\n 0.1 abc 0.1 0.1 /\n";
    std::ofstream(torv).flush();
    const struct {
        const char* language;
        std::string grid, torv, foreign;
    } cases[] = {
        {"en", "File " + grid + ", line 7: keyword PORO has 3 values; it should have 2 (\"abc\" is not a number)",
         "File " + torv + ", offset 0: the file ends here, where a block should follow", "the file is empty"},
        {"C", "文件 " + grid + " 第 7 行：关键字 PORO 有 3 个值，应有 2 个（\"abc\" 不是数）",
         "文件 " + torv + " 偏移 0：文件在此结束，缺少数据块", "文件为空"},
    };
    for (const auto& c : cases) {
        AfxSetMessageLanguage(c.language);
        ktGrdeclFile grdecl{CString(grid)};
        EXPECT_FALSE(grdecl.Read());
        EXPECT_EQ(grdecl.GetErrorMessage().str(), c.grid) << c.language;
        ktTORVInitFile init{CString(torv)};
        EXPECT_FALSE(init.Read(true));
        EXPECT_EQ(init.GetErrorMessage().str(), c.torv) << c.language;
        EXPECT_EQ(DescribeForeignFileStart(CString(torv)).str(), c.foreign) << c.language;
    }
    AfxSetMessageLanguage("C");
}

// Every text marked as a message (AfxTr) in the shipped sources has an
// English text in po/en.po, with the same conversions (msgfmt --check).
TEST(Messages, EveryMarkedMessageHasAnEnglishText) {
    if (!HaveTool("xgettext") || !HaveTool("msgcmp")) GTEST_SKIP() << "gettext's tools are not installed";
    TempDir dir;
    const std::string list = dir.File("sources.txt");
    {
        std::ofstream out(list);
        for (const char* module : {"include", "vurid", "colormap", "razu", "vovi", "ro3d", "dovazodo", "host"})
            for (const auto& entry : std::filesystem::recursive_directory_iterator(kSources + "/" + module)) {
                const std::string ext = entry.path().extension().string();
                if (ext == ".cpp" || ext == ".h") out << entry.path().string() << "\n";
            }
    }
    const std::string pot = dir.File("marked.pot");
    const std::string report = dir.File("report.txt");
    const std::string extract = "xgettext --from-code=UTF-8 --language=C++ --keyword= --keyword=AfxTr "
                                "--keyword=AfxTrNoop --no-location --files-from=\"" + list + "\" --output=\"" +
                                pot + "\" 2>\"" + report + "\"";
    ASSERT_EQ(std::system(extract.c_str()), 0) << ReadFile(report);
    ASSERT_NE(ReadFile(pot).find("msgid"), std::string::npos) << "no marked message found";
    const std::string compare =
        "msgcmp \"" + kSources + "/po/en.po\" \"" + pot + "\" >\"" + report + "\" 2>&1";
    EXPECT_EQ(std::system(compare.c_str()), 0) << "messages without an English text in po/en.po:\n"
                                               << ReadFile(report);

    // Every Chinese text in these modules' code is marked, but the names
    // the store, command files and the page use as values (a property's
    // type, a manager's name, a well's type, a test profile's data), which
    // must read the same everywhere.
    const std::string all = dir.File("all.pot"), chinese = dir.File("chinese.pot"), names = dir.File("names.pot");
    {
        std::ofstream out(list);
        for (const char* module : {"include", "vurid", "colormap", "razu", "vovi", "ro3d", "dovazodo", "host"})
            for (const auto& entry : std::filesystem::recursive_directory_iterator(kSources + "/" + module)) {
                const std::string ext = entry.path().extension().string();
                if (ext == ".cpp" || ext == ".h") out << entry.path().string() << "\n";
            }
        std::ofstream known(names);
        known << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n";
        for (const char* name : {"静态属性", "动态属性", "属性管理器", "模型", "产油井", "注气井", "注水井", "注聚合物",
                                 "其它井", "相对吸水量", "绝对吸水量", "产液量", "产油量", "含水率"})
            known << "\nmsgid \"" << name << "\"\nmsgstr \"\"\n";
    }
    const std::string chineseTexts =
        "xgettext --from-code=UTF-8 --language=C++ --extract-all --files-from=\"" + list + "\" --output=\"" + all +
        "\" 2>/dev/null && msggrep --msgid -E -e '[一-龥]' \"" + all + "\" --output-file=\"" + chinese +
        "\" 2>\"" + report + "\" && msgcat --use-first \"" + pot + "\" \"" + names + "\" --output-file=\"" + names +
        ".all\" 2>>\"" + report + "\"";
    ASSERT_EQ(std::system(chineseTexts.c_str()), 0) << ReadFile(report);
    const std::string unmarked = "msgcmp --use-untranslated \"" + names + ".all\" \"" + chinese + "\" >\"" +
                                 report + "\" 2>&1";
    EXPECT_EQ(std::system(unmarked.c_str()), 0) << "Chinese texts not marked with AfxTr (with their places):\n"
                                                << ReadFile(report);
}

// docs/messages.md lists every message of the catalogue.
TEST(Messages, TheDocumentListsEveryMessage) {
    const std::string doc = ReadFile(kSources + "/docs/messages.md");
    std::istringstream po(ReadFile(kSources + "/po/en.po"));
    std::string line;
    int listed = 0;
    while (std::getline(po, line)) {
        if (line.rfind("msgid \"", 0) != 0 || line == "msgid \"\"") continue;
        std::string text;
        for (size_t i = 7; i + 1 < line.size(); ++i) {
            if (line[i] == '\\' && line[i + 1] == 'n') {
                ++i;
                continue;
            }
            if (line[i] == '\\') ++i;
            if (line[i] == '|') text += '\\';
            text += line[i];
        }
        EXPECT_NE(doc.find("| " + text + " |"), std::string::npos) << "docs/messages.md does not list " << text;
        ++listed;
    }
    EXPECT_GT(listed, 0);
}
