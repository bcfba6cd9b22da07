// The sample generator: what it writes reads back with the expected counts,
// is the same for the same seed, and the command file imports it all before
// its session (whose replay is tested in tests/sample).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "VoviTestFiles.h"
#include "vovi.h"

using namespace vovitest;
namespace ip = TORVIntePar;

namespace {

// The three readers over one written sample. Constructing it only hands over the paths; a caller
// runs Read() on each reader and checks the result before using its getters.
struct ReadBack {
    ktTORVInitFile init;
    ktTORVRecurrentFile recurrent;
    ktTestProfileFile profiles;
    explicit ReadBack(const SampleFiles& f)
        : init(f.init.c_str()), recurrent(f.recurrent.c_str()),
          profiles(f.injectorProfile.c_str(), f.producerProfile.c_str()) {}
};

// Writes a sample into `dir` and compares what the readers return with the options. It returns
// void because the ASSERT macros need that, and a failed ASSERT leaves only this helper: the
// calling test goes on, so a test that needs the data afterwards reads and asserts again itself.
void ExpectReadsBack(const SampleOptions& o, const std::string& dir) {
    std::string error;
    ASSERT_TRUE(WriteSample(dir, o, error)) << error;
    const SampleFiles files = GetSampleFiles(dir);
    ReadBack r(files);
    ASSERT_TRUE(r.init.Read()) << r.init.GetErrorMessage().str();
    ASSERT_TRUE(r.recurrent.Read()) << r.recurrent.GetErrorMessage().str();
    ASSERT_TRUE(r.profiles.Read()) << r.profiles.GetErrorMessage().str();

    EXPECT_EQ(r.init.GetDims()[0], o.nx);
    EXPECT_EQ(r.init.GetDims()[1], o.ny);
    EXPECT_EQ(r.init.GetDims()[2], o.nz);
    // Coordinates are three floats per grid node, and neighbouring cells share nodes: a single
    // cell has 2 x 2 x 2 nodes, so 3 * 8 = 24 floats.
    EXPECT_EQ(r.init.GetCoordsSize(), 3 * (o.nx + 1) * (o.ny + 1) * (o.nz + 1));
    // An upper bound, not an equality: cells may be left out of the file, so the count can be
    // below nx * ny * nz.
    EXPECT_LE(r.init.GetCells(), o.nx * o.ny * o.nz);
    ASSERT_EQ(r.init.GetNProperties(), 6);
    EXPECT_EQ(r.recurrent.GetCells(), r.init.GetCells());
    // Fatal on purpose, since the loop below indexes steps up to `o.steps`. With zero steps the
    // loop is skipped and the reads alone are the test.
    ASSERT_EQ(r.recurrent.GetTotalTimeSteps(), o.steps);
    for (int i = 0; i < o.steps; ++i) {
        ASSERT_EQ(r.recurrent.GetPropertyCount(i), 4);
        EXPECT_EQ(r.recurrent.GetIntePar(i).as<int>()[ip::Wells], o.wells);
    }
}

// The root's child elements as {element name, "child=text", ...}; an
// element without child elements as {element name, text}.
using Elements = std::vector<std::vector<std::string>>;
// A file that cannot be parsed gives an empty list rather than a failure, so callers have to check
// the size before indexing. The root's own name is element 0, which puts the first record at index
// 1. Order in the file is kept, as the tests on command order depend on it.
Elements ReadElements(const std::string& file) {
    Elements elements;
    // NONET keeps libxml2 from fetching anything over the network while parsing.
    xmlDocPtr doc = xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET);
    if (!doc) return elements;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    elements.push_back({reinterpret_cast<const char*>(root->name)});
    for (xmlNodePtr node = root->children; node; node = node->next) {
        // Line breaks and indentation between elements appear as text nodes of their own; without
        // this they would become records.
        if (node->type != XML_ELEMENT_NODE) continue;
        std::vector<std::string> fields{reinterpret_cast<const char*>(node->name)};
        for (xmlNodePtr child = node->children; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE) continue;
            // libxml2 returns a newly allocated UTF-8 string whatever the file's encoding is, and
            // the caller has to release it with xmlFree.
            xmlChar* content = xmlNodeGetContent(child);
            fields.push_back(std::string(reinterpret_cast<const char*>(child->name)) + "=" +
                             reinterpret_cast<const char*>(content));
            xmlFree(content);
        }
        // Only the element name was collected, so there are no child elements and the text itself
        // is the content: Author becomes {"Author", "author"}.
        if (fields.size() == 1) {
            xmlChar* content = xmlNodeGetContent(node);
            fields.push_back(reinterpret_cast<const char*>(content));
            xmlFree(content);
        }
        elements.push_back(fields);
    }
    xmlFreeDoc(doc);
    return elements;
}

// The distinct first fields of the Command records, such as "commandname=ktCommandAddWellSC".
// Repeats collapse and order is lost, so this answers which commands occur, not how often or when.
std::set<std::string> CommandNames(const Elements& elements) {
    std::set<std::string> names;
    for (const auto& fields : elements)
        if (fields[0] == "Command" && fields.size() > 1) names.insert(fields[1]);
    return names;
}

// The bytes as they are on disk, with no decoding, so searches for non-ASCII text compare encoded
// bytes.
std::string ReadText(const std::string& path) {
    const Bytes bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Every occurrence of `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a `to` that contains `from` ends too: "a" to
    // "aa" turns "aba" into "aabaa". `from` must not be empty, as an empty string is found at
    // every position.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

TEST(SampleGenerator, DefaultSampleReadsBackAsAPlausibleReservoir) {
    const std::string dir = CurrentTestDir();
    const SampleOptions o;
    ExpectReadsBack(o, dir);
    ReadBack r(GetSampleFiles(dir));
    ASSERT_TRUE(r.init.Read() && r.recurrent.Read() && r.profiles.Read());

    // Some cells have no pore volume, most do.
    const int total = o.nx * o.ny * o.nz, cells = r.init.GetCells();
    EXPECT_LT(cells, total);
    EXPECT_GT(cells, total * 3 / 4);

    const char* names[6] = {"PORO", "PERMX", "PERMY", "PERMZ", "NTG", "SATNUM"};
    for (int p = 0; p < 6; ++p) {
        AUptr<TORVPropBlock> block = r.init.GetPropertyAt(p);
        EXPECT_EQ(block->name, names[p]);
        EXPECT_EQ(block->count, cells);
        // Only SATNUM, the last of the six, holds integers. The casts below rely on this: PORO is
        // read as float and SATNUM as int.
        EXPECT_EQ(block->IsIntType(), p == 5);
    }
    const float* poro = r.init.GetPropertyAt(0)->data.as<float>();
    const int* satnum = r.init.GetPropertyAt(5)->data.as<int>();
    std::set<int> regions;
    for (int c = 0; c < cells; ++c) {
        ASSERT_GT(poro[c], 0.0f);
        ASSERT_LT(poro[c], 0.4f);
        regions.insert(satnum[c]);
    }
    EXPECT_EQ(regions, (std::set<int>{1, 2, 3}));

    // GBDESC: increasing natural indices; entry 1 names the +I neighbour.
    const int* g = r.init.GetGBDESC().as<int>();
    // Nine integers per cell. As checked here, rec[6] is the cell's own number counted from 1,
    // rec[8] its natural index in the full grid, and rec[1] and rec[5] are cell numbers of
    // neighbours, used only when positive.
    for (int c = 0; c < cells; ++c) {
        const int* rec = g + 9 * c;
        if (c > 0) {
            ASSERT_GT(rec[8], g[9 * (c - 1) + 8]);
        }
        ASSERT_EQ(rec[6], c + 1);
        // A neighbour's number counts from 1, hence the -1 to reach its record. Going through the
        // record matters because cells are left out: file positions and natural indices drift
        // apart, and only rec[8] shows the true place in the grid.
        if (rec[1] > 0) {
            ASSERT_EQ(g[9 * (rec[1] - 1) + 8], rec[8] + 1);
        }
        // The same for the neighbour one layer on, whose natural index is a whole layer higher: 12
        // more on a grid of 4 x 3 columns.
        if (rec[5] > 0) {
            ASSERT_EQ(g[9 * (rec[5] - 1) + 8], rec[8] + o.nx * o.ny);
        }
    }

    // Anticline: depth increases downwards through the layers at every node,
    // and the crest is shallower than the corners.
    const float* xyz = r.init.GetCoords().as<float>();
    const int layer = 3 * (o.nx + 1) * (o.ny + 1);
    for (int n = 0; n < (o.nx + 1) * (o.ny + 1); ++n)
        for (int k = 0; k < o.nz; ++k) ASSERT_GT(xyz[(k + 1) * layer + 3 * n + 2], xyz[k * layer + 3 * n + 2]);
    // The node in the middle of the top layer; a row has nx + 1 nodes. For 20 x 15 columns this is
    // 10 + 7 * 21 = 157. It is compared with xyz[2], the depth of the first corner node.
    const int centre = o.nx / 2 + (o.ny / 2) * (o.nx + 1);
    EXPECT_LT(xyz[3 * centre + 2], xyz[2]);

    // Steps: dated, in order; saturations add up to one.
    for (int i = 0; i < o.steps; ++i) {
        if (i > 0) {
            EXPECT_GT(r.recurrent.GetTime(i).ToInt(), r.recurrent.GetTime(i - 1).ToInt());
            EXPECT_GT(r.recurrent.GetTimeStep(i), r.recurrent.GetTimeStep(i - 1));
        }
        const float* sw = r.recurrent.GetProperty(i, 1)->data.as<float>();
        const float* so = r.recurrent.GetProperty(i, 2)->data.as<float>();
        const float* sg = r.recurrent.GetProperty(i, 3)->data.as<float>();
        for (int c = 0; c < cells; ++c) {
            ASSERT_NEAR(sw[c] + so[c] + sg[c], 1.0f, 1e-5f);
            // The sum alone would not catch this: water 0.7 and gas 0.4 with oil -0.1 also add up
            // to one.
            ASSERT_GE(so[c], 0.0f);
        }
    }
    EXPECT_EQ(r.recurrent.GetProperty(0, 0)->name, "PRESSURE");
    EXPECT_EQ(r.recurrent.GetTime(0), TORVDate(2010, 1, 1));

    // Wells: producers and injectors, perforated, with statuses that change.
    std::set<int> types;
    // Each entry joins a status and a well: well 2 with status 1 is stored as 12, with status 3 as
    // 32. More entries than wells therefore means that some well had at least two statuses. The
    // entries stay distinct as long as well indices are below 10.
    std::set<int> statuses;
    for (int i = 0; i < o.steps; ++i) {
        const int* p = r.recurrent.GetIntePar(i).as<int>();
        // One flat array with a row per well. The row width comes from the same step's IntePar, so
        // it is looked up afresh for each step.
        const int* desc = r.recurrent.GetWell(i).data[TORVWELL::nWellDesc].as<int>();
        EXPECT_GT(p[ip::TotalPerfs], 0);
        for (int w = 0; w < p[ip::Wells]; ++w) {
            types.insert(desc[w * p[ip::WellDescWidth] + 6]);
            statuses.insert(desc[w * p[ip::WellDescWidth] + 10] * 10 + w);
            EXPECT_GE(desc[w * p[ip::WellDescWidth] + 4], 1);
        }
    }
    EXPECT_TRUE(types.count(1) && types.count(3)) << "producers and water injectors";
    EXPECT_GT(statuses.size(), static_cast<size_t>(o.wells)) << "some well is shut at some step";

    int injectorLines = 0, producerLines = 0;
    for (int l = 0; l < r.profiles.GetTotalLines(); ++l) {
        // Type 0 marks an injector line; any other type is counted as a producer line.
        AUptr<stDataLine> line = r.profiles.GetDataLineAt(l);
        (line->type == 0 ? injectorLines : producerLines)++;
        EXPECT_LT(line->top, line->bottom);
    }
    EXPECT_GT(injectorLines, 0);
    EXPECT_GT(producerLines, 0);
}

TEST(SampleGenerator, TheSameSeedWritesTheSameBytes) {
    SampleOptions o = SampleOptions().Cells(9, 7, 4).Steps(5).Wells(4).Seed(42);
    std::string error;
    const std::string a = CurrentTestDir() + "/a", b = CurrentTestDir() + "/b", c = CurrentTestDir() + "/c";
    ASSERT_TRUE(WriteSample(a, o, error)) << error;
    ASSERT_TRUE(WriteSample(b, o, error)) << error;
    // Only the seed differs from the first two samples, so the inequalities below show that it
    // reaches both the init and the recurrent data.
    o.seed = 43;
    ASSERT_TRUE(WriteSample(c, o, error)) << error;
    const SampleFiles fa = GetSampleFiles(a), fb = GetSampleFiles(b), fc = GetSampleFiles(c);
    EXPECT_EQ(ReadBytes(fa.init), ReadBytes(fb.init));
    EXPECT_EQ(ReadBytes(fa.recurrent), ReadBytes(fb.recurrent));
    EXPECT_EQ(ReadBytes(fa.injectorProfile), ReadBytes(fb.injectorProfile));
    EXPECT_EQ(ReadBytes(fa.producerProfile), ReadBytes(fb.producerProfile));
    EXPECT_NE(ReadBytes(fa.init), ReadBytes(fc.init));
    EXPECT_NE(ReadBytes(fa.recurrent), ReadBytes(fc.recurrent));
    // The command file names its folder; otherwise it is the same too.
    const std::string folderA = std::filesystem::path(fa.init).parent_path().string();
    const std::string folderB = std::filesystem::path(fb.init).parent_path().string();
    EXPECT_EQ(Replaced(ReadText(fa.commandFile), folderA, folderB), ReadText(fb.commandFile));
    EXPECT_EQ(ReadBytes(fa.calculatorScript), ReadBytes(fb.calculatorScript));
}

TEST(SampleGenerator, SmallAndOddOptionsReadBack) {
    const std::string dir = CurrentTestDir();
    // The values are nx, ny, nz, steps, wells and seed. The edges covered are a single cell
    // without steps or wells, a single cell with one of each, and nine wells on 3 x 3 columns,
    // where every column is needed.
    const SampleOptions cases[] = {
        {1, 1, 1, 0, 0, 7}, {1, 1, 1, 1, 1, 3}, {5, 4, 3, 1, 2, 1}, {3, 3, 2, 4, 9, 5}, {30, 2, 1, 2, 3, 11},
    };
    int n = 0;
    for (const SampleOptions& o : cases) {
        // Failures are reported from inside the helper, so the trace tells which case it was. It
        // is taken before n++ below and so matches the folder's name.
        SCOPED_TRACE(n);
        ExpectReadsBack(o, dir + "/" + std::to_string(n++));
    }
}

TEST(SampleGenerator, BadOptionsAndUnwritableDirectoriesAreRefused) {
    const std::string dir = CurrentTestDir();
    struct Case {
        SampleOptions options;
        const char* where;
    };
    // Most cases spoil one thing. "/crowded" asks for 5 wells on 2 x 2 = 4 columns, and "/huge"
    // for 2.5e9 cells, more than a 32-bit int can count. The last three have valid options but a
    // folder name with a character that the command file uses itself: "{a,b}" for a list of paths
    // and "name | value" for a pair.
    const Case cases[] = {
        {{0, 15, 6, 6, 5, 1}, "/zero"},
        {{20, 15, -1, 6, 5, 1}, "/negative"},
        {{20, 15, 6, -1, 5, 1}, "/steps"},
        {{20, 15, 6, 6, -2, 1}, "/wells"},
        {{2, 2, 1, 2, 5, 1}, "/crowded"},  // more wells than columns
        {{5000, 5000, 100, 1, 1, 1}, "/huge"},
        {{20, 15, 6, 6, 5, 1}, "/with,comma"},
        {{20, 15, 6, 6, 5, 1}, "/with|bar"},
        {{20, 15, 6, 6, 5, 1}, "/with{brace}"},
    };
    for (const Case& test : cases) {
        std::string error;
        EXPECT_FALSE(WriteSample(dir + test.where, test.options, error)) << test.where;
        EXPECT_FALSE(error.empty()) << test.where;
        // A refusal must come without a command file, which would otherwise point at data that was
        // not written.
        EXPECT_FALSE(std::filesystem::exists(GetSampleFiles(dir + test.where).commandFile)) << test.where;
    }
    std::string error;
    // A regular file stands where a parent folder is needed, so the folder cannot be created
    // whatever rights the test runs with.
    WriteBytes(dir + "/plainfile", Bytes{'x'});
    EXPECT_FALSE(WriteSample(dir + "/plainfile/sub", SampleOptions(), error));
    EXPECT_FALSE(error.empty());
}

TEST(SampleGenerator, CommandFileImportsEverythingAndShowsTheModelFirst) {
    // The ".." and the space are deliberate: the paths given out must be absolute and free of
    // "..", and the space must come through unchanged in the command file.
    const std::string dir = CurrentTestDir() + "/rel/../sample dir";
    std::string error;
    ASSERT_TRUE(WriteSample(dir, SampleOptions(), error)) << error;
    const SampleFiles files = GetSampleFiles(dir);
    EXPECT_TRUE(std::filesystem::path(files.init).is_absolute());
    EXPECT_EQ(files.init.find(".."), std::string::npos);

    const std::string text = ReadText(files.commandFile);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n", 0), 0u) << text.substr(0, 60);

    const Elements elements = ReadElements(files.commandFile);
    // More than six, so that the slice below stays within the list and at least one record follows
    // it.
    ASSERT_GT(elements.size(), 6u);
    EXPECT_EQ(elements[0], std::vector<std::string>{"CommandLogFile"});
    // Element 0 is the root; 1 to 5 are the author and the four commands that must come first,
    // compared field by field and in order.
    const Elements head(elements.begin() + 1, elements.begin() + 6);
    const Elements expected = {
        {"Author", "author"},
        {"Command", "commandname=ktCommandImportGridInit", "id_pair=Vendor | TORV", "id_pair=PathName | " + files.init,
         "id_pair=ModelID | SAMPLE", "id_pair=PropManangerID | SAMPLE_PROP", "id_pair=WellManagerID | SAMPLE_WELL",
         "id_pair=IsImportInitProp | true"},
        {"Command", "commandname=ktCommandImportRecurWell", "id_pair=Vendor | TORV",
         "id_pair=PathName | " + files.recurrent, "id_pair=ModelID | SAMPLE", "id_pair=PropManangerID | SAMPLE_PROP",
         "id_pair=WellManagerID | SAMPLE_WELL"},
        {"Command", "commandname=ktCommandImportTestWell", "id_pair=ModelID | SAMPLE",
         "id_pair=WellManagerID | SAMPLE_WELL",
         "id_pair=PathName | {" + files.injectorProfile + "," + files.producerProfile + "}"},
        {"Command", "commandname=ktCommandAddModelToView", "id_pair=ViewerID | View1", "id_pair=ModelID | SAMPLE",
         "id_pair=ModelGroupObjID | SAMPLE"}};
    EXPECT_EQ(head, expected);

    // Every later record as playback needs it: the class name, at least one
    // identification pair, then the property pairs; each pair "name | value".
    std::vector<std::string> scripts;
    for (size_t e = 6; e < elements.size(); ++e) {
        const std::vector<std::string>& fields = elements[e];
        SCOPED_TRACE(e);
        ASSERT_EQ(fields[0], "Command");
        ASSERT_GE(fields.size(), 3u);
        EXPECT_EQ(fields[1].rfind("commandname=ktCommand", 0), 0u);
        EXPECT_EQ(fields[2].rfind("id_pair=", 0), 0u);
        // Turns true at the first prop_pair and stays so, which makes an id_pair after it fail:
        // the identification pairs have to come first.
        bool properties = false;
        for (size_t f = 2; f < fields.size(); ++f) {
            const bool property = fields[f].rfind("prop_pair=", 0) == 0;
            EXPECT_TRUE(property || (!properties && fields[f].rfind("id_pair=", 0) == 0)) << fields[f];
            properties = properties || property;
            EXPECT_NE(fields[f].find(" | "), std::string::npos) << fields[f];
            // 23 is the length of "prop_pair=PythonFile | ", so what is kept is the bare path.
            if (fields[f].rfind("prop_pair=PythonFile | ", 0) == 0) scripts.push_back(fields[f].substr(23));
        }
    }
    // The calculator script lies beside the command file and is run from it.
    EXPECT_EQ(scripts, std::vector<std::string>{files.calculatorScript});
    EXPECT_NE(ReadText(files.calculatorScript).find("MOVOIL_R[step] = "), std::string::npos);
    for (const std::string& path : {files.init, files.recurrent, files.injectorProfile, files.producerProfile})
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

TEST(SampleGenerator, CommandFileLeavesOutWhatTheDataCannotCarry) {
    const std::string dir = CurrentTestDir();
    std::string error;
    const SampleOptions full = SampleOptions().Cells(6, 5, 2);
    // Each variant is made from a copy, so the three samples differ in one option only and a
    // change in the commands can be put down to it.
    const SampleOptions noSteps = SampleOptions(full).Steps(0), noWells = SampleOptions(full).Wells(0);
    ASSERT_TRUE(WriteSample(dir + "/full", full, error)) << error;
    ASSERT_TRUE(WriteSample(dir + "/nosteps", noSteps, error)) << error;
    ASSERT_TRUE(WriteSample(dir + "/nowells", noWells, error)) << error;
    const std::set<std::string> all = CommandNames(ReadElements(GetSampleFiles(dir + "/full").commandFile));
    const std::set<std::string> wellCommands = {
        "commandname=ktCommandAddWellSC",          "commandname=ktCommandWellGroupObjSet",
        "commandname=ktCommandWellGroupSCSet",     "commandname=ktCommandWellProfileSet",
        "commandname=ktCommandWellProfileCalcSet", "commandname=ktCommandSetWellNickName",
        "commandname=ktCommandSingleWellProfileSet"};
    // The part of the well commands that names single wells. Without wells only these go; the
    // commands for the well group as a whole stay.
    const std::set<std::string> perWell = {"commandname=ktCommandSetWellNickName",
                                           "commandname=ktCommandSingleWellProfileSet"};
    // The commands of the full sample less those in `leftOut`. A name that the full sample lacks
    // would be passed over silently, which is why the well commands are first checked to be in
    // `all`.
    auto without = [&](const std::set<std::string>& leftOut) {
        std::set<std::string> names;
        for (const std::string& name : all)
            if (!leftOut.count(name)) names.insert(name);
        return names;
    };
    for (const std::string& name : wellCommands) EXPECT_TRUE(all.count(name)) << name;
    // Without steps there is no summary either, so no plots, and no
    // recurrent property to take a difference of.
    std::set<std::string> stepCommands = wellCommands;
    stepCommands.insert("commandname=ktCommandCreateDifferenceProperty");
    // Plot commands are picked from the full sample by name, so a new one is covered without being
    // listed here.
    for (const std::string& name : all)
        if (name.find("Plot") != std::string::npos) stepCommands.insert(name);
    EXPECT_GT(stepCommands.size(), wellCommands.size());
    // Equality of whole sets: a command that should have gone and one that went without reason
    // both fail.
    EXPECT_EQ(CommandNames(ReadElements(GetSampleFiles(dir + "/nosteps").commandFile)), without(stepCommands));
    EXPECT_EQ(CommandNames(ReadElements(GetSampleFiles(dir + "/nowells").commandFile)), without(perWell));

    // Without steps nothing recurrent is asked for, the script included.
    const std::string noStepsText = ReadText(GetSampleFiles(dir + "/nosteps").commandFile);
    for (const char* recurrent : {"动态属性", "ActiveTime", "SOIL"})
        EXPECT_EQ(noStepsText.find(recurrent), std::string::npos) << recurrent;
    // Names ending in "_R", such as MOVOIL_R in the full script, must not occur when there are no
    // steps.
    EXPECT_EQ(ReadText(GetSampleFiles(dir + "/nosteps").calculatorScript).find("_R"), std::string::npos);
}

TEST(SampleGenerator, ANonAsciiFolderGivesAUtf8CommandFile) {
    const std::string dir = CurrentTestDir() + "/样例数据";
    std::string error;
    ASSERT_TRUE(WriteSample(dir, SampleOptions(), error)) << error;
    // Read as raw bytes rather than through libxml2, which would convert the text and so hide
    // which encoding was written. Finding the path unchanged shows that the content agrees with
    // the declared UTF-8.
    const Bytes bytes = ReadBytes(GetSampleFiles(dir).commandFile);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    EXPECT_NE(text.find(GetSampleFiles(dir).init), std::string::npos);
}
