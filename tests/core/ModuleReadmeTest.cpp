// The READMEs of the modules against the tree: every source file of a
// module is named in its README (by its file name, by its name without the
// extension, or by a pattern in backticks such as `ktCommand*.cpp`), and
// every test source tests/README.md names exists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <boost/regex.hpp>

namespace {

namespace fs = std::filesystem;

const fs::path kSource = DOVAZODO_SOURCE_DIR;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool IsSource(const fs::path& file) {
    static const std::set<std::string> kinds = {".cpp", ".h", ".py", ".js", ".mjs", ".in", ".sh"};
    return kinds.count(file.extension().string()) != 0;
}

// `name` as a word of `text`: not part of a longer identifier.
bool NamesWord(const std::string& text, const std::string& name) {
    const boost::regex word("(^|[^A-Za-z0-9_])" + boost::regex_replace(name, boost::regex("[.^$|()\\[\\]{}*+?\\\\]"),
                                                                       "\\\\$&") +
                            "($|[^A-Za-z0-9_])");
    return boost::regex_search(text, word);
}

// The patterns in backticks with a "*" in them, as regular expressions.
std::vector<boost::regex> Patterns(const std::string& text) {
    std::vector<boost::regex> out;
    const boost::regex quoted("`([A-Za-z0-9_.*/-]*\\*[A-Za-z0-9_.*/-]*)`");
    for (boost::sregex_iterator it(text.begin(), text.end(), quoted), end; it != end; ++it) {
        std::string pattern = boost::regex_replace((*it)[1].str(), boost::regex("[.]"), "\\\\.");
        pattern = boost::regex_replace(pattern, boost::regex("\\*"), "[A-Za-z0-9_]*");
        out.emplace_back(pattern);
    }
    return out;
}

TEST(ModuleReadmes, NameEverySourceOfTheirModule) {
    // A module's folder, and the folders under it whose files its README
    // describes as well.
    const std::vector<std::pair<std::string, std::vector<std::string>>> modules = {
        {"vurid", {}}, {"colormap", {}}, {"razu", {}},  {"vovi", {}},
        {"ro3d", {}},  {"dovazodo", {}}, {"serve", {}}, {"embed", {"public/dovazodo"}},
        {"host", {}},  {"python", {"dovazodo"}},
    };
    for (const auto& [module, inner] : modules) {
        const fs::path folder = kSource / module;
        if (!fs::exists(folder)) continue;
        ASSERT_TRUE(fs::exists(folder / "README.md")) << module << " has no README.md";
        const std::string readme = ReadFile(folder / "README.md");
        const std::vector<boost::regex> patterns = Patterns(readme);
        std::vector<fs::path> folders = {folder};
        for (const std::string& sub : inner) folders.push_back(folder / sub);
        for (const fs::path& where : folders)
            for (const auto& entry : fs::directory_iterator(where)) {
                if (!entry.is_regular_file() || !IsSource(entry.path())) continue;
                const std::string name = entry.path().filename().string();
                std::string stem = entry.path().stem().string();
                if (entry.path().extension() == ".in") stem = fs::path(stem).stem().string();  // Version.h.in
                bool named = NamesWord(readme, name) || NamesWord(readme, stem);
                for (const boost::regex& pattern : patterns) named = named || boost::regex_match(name, pattern);
                EXPECT_TRUE(named) << module << "/README.md does not name " << fs::relative(entry.path(), kSource);
            }
    }
}

TEST(ModuleReadmes, TestsReadmeNamesOnlySourcesThatExist) {
    const std::string readme = ReadFile(kSource / "tests" / "README.md");
    std::set<std::string> present;
    for (const char* folder : {"tests", "scripts"})
        for (const auto& entry : fs::recursive_directory_iterator(kSource / folder))
            if (entry.is_regular_file()) present.insert(entry.path().filename().string());
    const boost::regex file("`(?:[A-Za-z0-9_]+/)*([A-Za-z0-9_]+\\.(?:cpp|h|py|js|sh))`");
    int named = 0;
    for (boost::sregex_iterator it(readme.begin(), readme.end(), file), end; it != end; ++it, ++named) {
        const std::string name = (*it)[1].str();
        if (name.rfind("Something", 0) == 0) continue;  // the naming rule's placeholders
        EXPECT_TRUE(present.count(name)) << "tests/README.md names " << name << ", which is not in the tree";
    }
    EXPECT_GT(named, 0);
}

}  // namespace
