// The command docs against the pair tables: a pair the docs name that the
// command does not declare, or a declared pair the docs leave out, fails;
// docs/commands-reference.md is the generated reference and must be current.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <boost/regex.hpp>

#include "ktCommandReference.h"
#include "ktcommand.h"

namespace {

std::string ReadDoc(const std::string& name) {
    std::ifstream in(std::string(DOVAZODO_SOURCE_DIR) + "/docs/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Cells(const std::string& row) {
    std::vector<std::string> cells;
    std::string cell;
    for (size_t i = 1; i < row.size(); ++i) {
        if (row[i] == '|' && row[i - 1] != '\\') {
            const size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
            cells.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
            cell.clear();
        } else {
            cell += row[i];
        }
    }
    return cells;
}

std::vector<std::string> Matches(const std::string& text, const boost::regex& pattern, int group = 1) {
    std::vector<std::string> found;
    for (boost::sregex_iterator m(text.begin(), text.end(), pattern), end; m != end; ++m) found.push_back((*m)[group]);
    return found;
}

// What a doc says per command: the names in its "Pair" columns, and the
// whole text of its section.
struct DocSection {
    std::set<std::string> tableNames;
    std::string text;
};

void ReadSections(const std::string& doc, std::map<std::string, DocSection>& sections) {
    const boost::regex className("`?(ktCommand[A-Za-z0-9]+)`?");
    const boost::regex pairName("[\"`]([A-Z][A-Za-z0-9]*)[\"`]");
    std::istringstream in(ReadDoc(doc));
    std::vector<std::string> current;
    int pairColumn = -1;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) {
            current = Matches(line, className);
            pairColumn = -1;
        }
        if (line.empty() || line[0] != '|') {
            pairColumn = line.empty() || line[0] != '|' ? -1 : pairColumn;
            for (const std::string& c : current) sections[c].text += line + "\n";
            continue;
        }
        const std::vector<std::string> cells = Cells(line);
        if (pairColumn < 0) {  // a table's header row
            for (size_t i = 0; i < cells.size(); ++i)
                if (cells[i] == "Pair") pairColumn = static_cast<int>(i);
            if (pairColumn < 0) pairColumn = 1000;  // not a pair table
            continue;
        }
        if (pairColumn >= static_cast<int>(cells.size()) || cells[pairColumn].rfind("---", 0) == 0) continue;
        // A table with a command column names its command in the row.
        if (pairColumn > 0 && !Matches(cells[0], className).empty()) current = Matches(cells[0], className);
        for (const std::string& c : current) {
            sections[c].text += line + "\n";
            for (const std::string& name : Matches(cells[pairColumn], pairName)) sections[c].tableNames.insert(name);
        }
    }
}

TEST(DocsPairTables, EveryDocumentedPairIsDeclaredAndEveryDeclaredPairDocumented) {
    std::map<std::string, DocSection> sections;
    for (const char* doc : {"commands-import.md", "commands-modelgroup.md", "commands-viewer.md",
                            "commands-visual.md", "commands-plot.md", "commands-summary.md", "calculator.md"})
        ReadSections(doc, sections);

    const CStringArray classes = ktCommand::GetRegisteredClassNames();
    for (int i = 0; i < classes.GetSize(); ++i) {
        const std::string className = classes[i].str();
        const ktCommandPairs* pairs = FindCommandPairs(classes[i]);
        ASSERT_NE(pairs, nullptr) << className;
        auto section = sections.find(className);
        if (section == sections.end()) {
            ADD_FAILURE() << className << " has no section in docs/commands-*.md or docs/calculator.md";
            continue;
        }
        for (const std::string& name : section->second.tableNames)
            EXPECT_TRUE(pairs->FindProp(CString(name)) || pairs->FindID(CString(name)))
                << "the docs of " << className << " name \"" << name << "\", which it does not declare";
        const std::string& text = section->second.text;
        const auto named = [&](const char* name) {
            return section->second.tableNames.count(name) > 0 ||
                   text.find(std::string("\"") + name + "\"") != std::string::npos ||
                   text.find(std::string("`") + name + "`") != std::string::npos;
        };
        for (const ktPairDecl& decl : pairs->props)
            EXPECT_TRUE(named(decl.name)) << "\"" << decl.name << "\" of " << className << " is not in its docs";
        // "ViewerID" is described once at the top of each file.
        for (const ktPairDecl& decl : pairs->ids)
            EXPECT_TRUE(named(decl.name) || std::string(decl.name) == "ViewerID")
                << "identification pair \"" << decl.name << "\" of " << className << " is not in its docs";
    }
}

TEST(DocsPairTables, GeneratedReferenceIsCurrent) {
    const std::string expected = "# Command reference\n\n"
                                 "Generated by `dovazodo commands --markdown` from the commands' pair tables; "
                                 "do not edit by hand.\n\n" +
                                 CommandReferenceMarkdown();
    EXPECT_EQ(ReadDoc("commands-reference.md"), expected)
        << "regenerate: (printf '# Command reference\\n\\nGenerated by `dovazodo commands --markdown` from the "
           "commands'\\'' pair tables; do not edit by hand.\\n\\n'; build/bin/dovazodo commands --markdown) > "
           "docs/commands-reference.md";
}

}  // namespace
