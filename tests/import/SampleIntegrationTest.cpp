// The sample command file played through a host with a model store: what
// the store holds afterwards is compared with what the file readers read
// from the same files. The session goes on after the imports (it adds
// computed properties, and a second model that it removes again), so the
// imported properties are the first ones of their collections. The session
// starts the embedded Python interpreter, which is never finalised: under
// AddressSanitizer run with
// LSAN_OPTIONS=suppressions=tests/python/lsan-python.supp.
#include <algorithm>
#include <map>
#include <set>

#include "ImportTestSupport.h"

using namespace importtest;

namespace {

// A digest of one property's values, compared in place of the full arrays.
struct Stats {
    int count = 0;
    double min = 0, max = 0, sum = 0;
    // Exact comparison of doubles works here because equal data pass through the same additions in
    // the same order on both sides.
    bool operator==(const Stats& o) const { return count == o.count && min == o.min && max == o.max && sum == o.sum; }
};

// GoogleTest picks this up to print both digests when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Stats& s) {
    return out << "{count " << s.count << ", min " << s.min << ", max " << s.max << ", sum " << s.sum << "}";
}

template <class T>
Stats StatsOf(const T* values, int count) {
    Stats s;
    s.count = count;
    for (int i = 0; i < count; ++i) {
        const double v = values[i];
        // The first value seeds both bounds; starting from the zeros would give all-positive data
        // a minimum of 0. {3, 5, 4} gives min 3, max 5, sum 12, and an empty array keeps the
        // zeros.
        if (i == 0 || v < s.min) s.min = v;
        if (i == 0 || v > s.max) s.max = v;
        s.sum += v;
    }
    return s;
}

Stats StatsOf(const TORVPropBlock& block) {
    // The data carry no type of their own at this point, so the block's flag decides how they are
    // read. The overload for ktProperty below does the same for the store's side.
    return block.IsIntType() ? StatsOf(block.data.as<int>(), block.count) : StatsOf(block.data.as<float>(), block.count);
}

Stats StatsOf(const ktProperty& property) {
    return property.GetDataType() == ktProperty::IntType
               ? StatsOf(property.GetData().as<int>(), property.GetDataCount())
               : StatsOf(property.GetData().as<float>(), property.GetDataCount());
}

// Well names as the recurrent file stores them: two 8-byte texts per well.
std::vector<std::string> WellNamesOf(const TORVWELL& well, int wells) {
    std::vector<std::string> names;
    const char* text = well.data[TORVWELL::nWellAux].get();
    for (int w = 0; w < wells; ++w) {
        // The texts are fixed-width without a terminator, so the length is given: well 2 (w = 1)
        // occupies bytes 16 to 31.
        std::string name(text + 16 * w, 16);
        // Cuts blanks and NULs from the end. The length 2 is needed because the literal contains a
        // NUL, where a C string would stop. If all 16 bytes are padding, npos + 1 wraps to 0 and
        // the name becomes empty.
        name.erase(name.find_last_not_of(" \0", std::string::npos, 2) + 1);
        names.push_back(name);
    }
    return names;
}

}  // namespace

TEST(SampleIntegration, PlayedSampleFillsTheStoreWithWhatTheFilesHold) {
    TempDir dir;
    SampleOptions options;
    std::string error;
    ASSERT_TRUE(WriteSample(dir.path.string(), options, error)) << error;
    const SampleFiles files = GetSampleFiles(dir.path.string());

    // Declared before the host, which holds its address, and therefore destroyed after it.
    ktModelManager store;
    // The viewer gets the ID that the add message checked below names.
    TestHost host({kSampleViewerID}, &store);
    ASSERT_TRUE(AfxPlayCommandFile(CString(files.commandFile)));
    // Comparing with an empty list, rather than testing for emptiness, prints the errors
    // themselves on failure.
    EXPECT_EQ(host.loger->Errors(), std::vector<std::string>{});

    ktTORVInitFile init(CString(files.init));
    ktTORVRecurrentFile recurrent(CString(files.recurrent));
    ktTestProfileFile profiles(CString(files.injectorProfile), CString(files.producerProfile));
    ASSERT_TRUE(init.Read() && recurrent.Read() && profiles.Read());

    // The success messages of the imports, with the numbers of the files.
    const int* dims = init.GetDims().get();
    // The import message gives one number for the whole file, while the counts are stored per
    // step, so the largest is expected: steps with 3, 5 and 4 properties report 5.
    int maxProperties = 0, maxWells = 0;
    for (int i = 0; i < recurrent.GetTotalTimeSteps(); ++i) {
        maxProperties = std::max(maxProperties, recurrent.GetPropertyCount(i));
        maxWells = std::max(maxWells, recurrent.GetIntePar(i).as<int>()[TORVIntePar::Wells]);
    }
    // The summary's own message aside (the summary reader's tests check it):
    // the sample's summary is read.
    std::vector<std::string> infos;
    bool summaryRead = false;
    for (const std::string& info : host.loger->Infos()) {
        // The summary's message is recognised by the path it contains and is taken out, so the
        // import messages keep positions 0 to 3 wherever it appeared.
        if (info.find(files.summarySpec) != std::string::npos)
            summaryRead = true;
        else
            infos.push_back(info);
    }
    EXPECT_TRUE(summaryRead);
    // Asserted because four entries are indexed below. More may follow, since the session goes on
    // after the imports.
    ASSERT_GE(infos.size(), 4u);
    EXPECT_EQ(infos[0], FormatString("从 %s 输入网格和静态数据 到 %s 成功； 模型相关信息： NX=%d, NY=%d, NZ=%d, "
                                     "总单元个数=%d, 非零空隙体积单元个数=%d, 静态属性个数=%d",
                                     files.init.c_str(), kSamplePropManagerID, dims[0], dims[1], dims[2],
                                     dims[0] * dims[1] * dims[2], init.GetCells(), init.GetNProperties())
                            .str());
    EXPECT_EQ(infos[1], FormatString("从 %s 输入动态属性和井 到 %s 成功； 相关信息： 动态属性个数=%d, 井数=%d, 时间步=%d",
                                     files.recurrent.c_str(), kSamplePropManagerID, maxProperties, maxWells,
                                     recurrent.GetTotalTimeSteps())
                            .str());
    EXPECT_EQ(infos[2], "从 " + files.injectorProfile + "和" + files.producerProfile + " 输入测试剖面数据 到 " +
                            kSampleWellManagerID + " 成功");
    EXPECT_EQ(infos[3], std::string("添加模型 ") + kSampleModelID + " 到视图 " + kSampleViewerID + " 成功");

    // Grid and static properties.
    AUptr<ktModel> model = store.Find(kSampleModelID);
    ASSERT_TRUE(model);
    AUptr<ktGrid> grid = model->GetGrid();
    EXPECT_EQ(model->GetModelName().str(), "SAMPLE");
    for (int d = 0; d < 3; ++d) EXPECT_EQ(grid->GetDims()[d], init.GetDims()[d]);
    EXPECT_EQ(grid->GetCells(), init.GetCells());
    // Strictly greater: the sample must contain inactive cells, otherwise a mix-up of total and
    // active counts would go unnoticed.
    EXPECT_GT(grid->GetTotalCells(), grid->GetCells());
    AUptr<ktPropertyManager> props = model->FindPropertyManager(kSamplePropManagerID);
    ASSERT_TRUE(props);
    AUptr<ktPropertyCollection> statics = props->GetInitPropertyCollection();
    ASSERT_TRUE(statics);
    // Four index properties come before those of the file, so block b is found at position 4 + b.
    // The comparison is "at least" because computed properties are appended later in the session.
    ASSERT_GE(statics->GetPropertyCount(), 4 + init.GetNProperties());
    EXPECT_EQ(PropertyNames(statics)[3], "KIndex");
    for (int b = 0; b < init.GetNProperties(); ++b) {
        AUptr<TORVPropBlock> block = init.GetPropertyAt(b);
        AUptr<ktProperty> property = statics->GetPropertyAt(4 + b);
        EXPECT_EQ(property->GetName(), block->name);
        EXPECT_EQ(property->GetUnit(), block->unit);
        EXPECT_EQ(property->GetDataType() == ktProperty::IntType, block->IsIntType()) << block->name.str();
        EXPECT_EQ(StatsOf(*property), StatsOf(*block)) << block->name.str();
    }
    // The natural index property from the GBDESC list the reader gives.
    std::vector<int> natural;
    // Nine ints per active cell, the ninth being the natural index; cell p = 2 is read from
    // position 2 * 9 + 8 = 26.
    for (int p = 0; p < init.GetCells(); ++p) natural.push_back(init.GetGBDESC().as<int>()[p * 9 + 8]);
    EXPECT_EQ(StatsOf(*statics->GetPropertyAt(0)), StatsOf(natural.data(), init.GetCells()));
    // Layers count from 1, so the largest KIndex equals NZ, provided that the bottom layer has an
    // active cell.
    EXPECT_EQ(StatsOf(*statics->GetPropertyAt(3)).max, init.GetDims()[2]);

    // Recurrent properties and wells, step by step.
    const int steps = recurrent.GetTotalTimeSteps();
    // Ties the file to the options it was written with, before the store is compared with the
    // file.
    ASSERT_EQ(steps, options.steps);
    EXPECT_EQ(props->GetTotalTimeSteps(), steps);
    AUptr<ktWellManager> wells = model->FindWellManager(kSampleWellManagerID);
    ASSERT_TRUE(wells);
    ASSERT_EQ(wells->GetWellCollectionCount(), steps);
    for (int i = 0; i < steps; ++i) {
        // Property collections are looked up by the time step's number, while the well collections
        // below are taken by position i. The two need not be equal.
        AUptr<ktPropertyCollection> collection = props->GetRecurPropertyCollection(recurrent.GetTimeStep(i));
        ASSERT_TRUE(collection) << i;
        const TORVDate date = recurrent.GetTime(i);
        EXPECT_EQ(collection->GetTime(), ktTime(date.year, date.month, date.day));
        ASSERT_GE(collection->GetPropertyCount(), recurrent.GetPropertyCount(i));
        for (int j = 0; j < recurrent.GetPropertyCount(i); ++j) {
            AUptr<TORVPropBlock> block = recurrent.GetProperty(i, j);
            EXPECT_EQ(collection->GetPropertyAt(j)->GetName(), block->name);
            EXPECT_EQ(StatsOf(*collection->GetPropertyAt(j)), StatsOf(*block)) << i << " " << block->name.str();
        }
        AUptr<ktWellCollection> stepWells = wells->GetWellCollectionAt(i);
        const int wellCount = recurrent.GetIntePar(i).as<int>()[TORVIntePar::Wells];
        EXPECT_EQ(stepWells->GetTimeStep(), recurrent.GetTimeStep(i));
        // Must stop the test on a mismatch, because the loop below indexes names by the store's
        // wells.
        ASSERT_EQ(stepWells->GetTotalWells(), wellCount);
        EXPECT_EQ(wellCount, options.wells);
        const std::vector<std::string> names = WellNamesOf(recurrent.GetWell(i), wellCount);
        for (int w = 0; w < wellCount; ++w) EXPECT_EQ(stepWells->GetWellName(w).str(), names[w]);
    }

    // Test wells: one well per name, one test per date, one section per line.
    std::map<std::string, std::map<int, int>> lines;  // well → date → lines
    // Well names in order of first appearance. The map sorts by name, so it cannot supply the
    // order in which the store is expected to list its wells.
    std::vector<std::string> order;
    for (int i = 0; i < profiles.GetTotalLines(); ++i) {
        AUptr<stDataLine> line = profiles.GetDataLineAt(i);
        // Has to come before the increment below, whose operator[] inserts the name and would make
        // every well look known.
        if (!lines.count(line->wellName.str())) order.push_back(line->wellName.str());
        // Missing entries start at zero. A well with three lines on one date and two on another is
        // expected to have two tests, with 3 and 2 sections.
        ++lines[line->wellName.str()][line->date.ToInt()];
    }
    // Without any lines the loops below would check nothing and the test would pass.
    ASSERT_GT(profiles.GetTotalLines(), 0);
    AUptr<ktTestWellCollection> tests = wells->GetTestWellManager();
    ASSERT_TRUE(tests);
    ASSERT_EQ(tests->GetTotalWells(), static_cast<int>(order.size()));
    for (int w = 0; w < tests->GetTotalWells(); ++w) {
        AUptr<ktTestWell> well = tests->GetWellAt(w);
        EXPECT_EQ(well->GetName().str(), order[w]);
        const std::map<int, int>& dates = lines[order[w]];
        ASSERT_EQ(well->GetTotalTimeSteps(), static_cast<int>(dates.size()));
        for (int t = 0; t < well->GetTotalTimeSteps(); ++t) {
            AUptr<ktTestWellTimeStep> test = well->GetTimeStepAt(t);
            // Asserted first, since at() throws on a date that is not in the map.
            ASSERT_TRUE(dates.count(test->GetTime().ToInt()));
            EXPECT_EQ(test->GetLayerSectionCount(), dates.at(test->GetTime().ToInt()));
        }
    }

    // The model is shown in the viewer under its ID.
    IVisObject* object = host.Viewer()->GetTopObj()->GetVisObjectTree()->FindVisObject(kSampleModelID, true);
    ASSERT_NE(object, nullptr);
    auto* group = dynamic_cast<IModelGroupObj*>(object->GetInterface("IModelGroupObj"));
    ASSERT_NE(group, nullptr);
    // Compares addresses: the viewer must show the very model the store holds.
    EXPECT_EQ(group->GetModel(), model.get());
}
