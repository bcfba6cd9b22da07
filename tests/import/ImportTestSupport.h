// Helpers of the import and model command tests: a host with a model store,
// small TORV and test profile files written through the file writers, and
// the identification lists of the import commands.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "TestHost.h"
#include "ktcommand.h"
#include "razu.h"
#include "vovi.h"

namespace importtest {

// A host with one store behind all of its views; the store outlives the
// viewers' displays.
class ImportTest : public ::testing::Test {
protected:
    // The default is a single viewer named "View1"; a derived fixture passes its own list, as
    // ModelView does with two. A viewer's place in the list is the index that host.views and
    // host.Viewer() take.
    explicit ImportTest(std::vector<std::string> viewers = {"View1"}) : host(viewers, &store) {}

    // False means either that the command could not be made or that it refused to run. The EXPECT
    // keeps these apart: a test that expects false would otherwise also pass on a mistyped class
    // name.
    bool Run(const char* className, const ktProp& id, const ktProp& prop = ktProp()) {
        AUptr<ktCommand> command = MakeCommand(className, id, prop);
        EXPECT_FALSE(command.IsEmpty()) << className;
        return command && command->Execute(false);
    }
    std::string File(const std::string& name) const { return host.dir.File(name); }
    std::vector<std::string> Errors() const { return host.loger->Errors(); }
    std::vector<std::string> Infos() const { return host.loger->Infos(); }
    std::vector<std::string> Warnings() const { return host.loger->Warnings(); }
    void ClearMessages() { host.loger->messages.clear(); }
    // The errors of a refused read: the import's fixed text, then the
    // reader's reason, which names the file (and, where it has one, the
    // offset: `offset` > 0 demands "偏移").
    void ExpectReadRefused(const std::string& fixed, const std::string& path, const std::string& what,
                           bool offset = true) {
        // The count is asserted because both entries are indexed below. ASSERT leaves just this
        // helper, so the calling test goes on with its next statement after a failure.
        const std::vector<std::string> errors = Errors();
        ASSERT_EQ(errors.size(), 2u) << what;
        EXPECT_EQ(errors[0], fixed) << what;
        EXPECT_NE(errors[1].find(path), std::string::npos) << what << ": " << errors[1];
        if (offset) {
            EXPECT_NE(errors[1].find(" 偏移 "), std::string::npos) << what << ": " << errors[1];
        }
    }
    // Runs the command with no active view, then with a view without a store.
    void ExpectRefusedWithoutStore(const char* className, const ktProp& id, const ktProp& prop = ktProp());

    // Declared before host on purpose: members are built in this order and destroyed in reverse,
    // so host receives the address of a finished store and is gone before the store is.
    ktModelManager store;
    TestHost host;
};

inline void ImportTest::ExpectRefusedWithoutStore(const char* className, const ktProp& id, const ktProp& prop) {
    const std::string name = className;
    // With no active view the command has nowhere to look for a store. Activate(0) below ends this
    // first case.
    AfxFunctions::SetActiveView(nullptr);
    ClearMessages();
    EXPECT_FALSE(Run(className, id, prop)) << name;
    EXPECT_EQ(Errors(), std::vector<std::string>{"没有活动视图，命令" + name + "无法执行"});

    host.Activate(0);
    // The second case keeps the view active and takes away its store pointer; the models in the
    // store itself are untouched.
    host.views[0]->SetModelManager(nullptr);
    ClearMessages();
    EXPECT_FALSE(Run(className, id, prop)) << name;
    EXPECT_EQ(Errors(), std::vector<std::string>{"活动视图没有模型库，命令" + name + "无法执行"});
    // Puts the store back so that the caller can go on using the view. The checks above are
    // EXPECT, so this line is also reached after a failed check.
    host.views[0]->SetModelManager(&store);
}

// ------------------------------------------------------------- init files

// A box grid of unit cells whose active cells are `active` (0-based natural
// indices, in GBDESC order), without property blocks.
inline TORVInitContent BoxInit(int nx, int ny, int nz, const std::vector<int>& active) {
    TORVInitContent content;
    content.title = "BOX";
    content.dims[0] = nx;
    content.dims[1] = ny;
    content.dims[2] = nz;
    // Writes the grid's nodes, one more than the cells in each direction, with i running fastest
    // and three floats per node. A 2 x 2 x 1 box gives 3 * 3 * 2 = 18 nodes and 54 floats.
    for (int k = 0; k <= nz; ++k)
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i) {
                content.coords.push_back(static_cast<float>(i));
                content.coords.push_back(static_cast<float>(j));
                content.coords.push_back(static_cast<float>(k));
            }
    // Nine ints per active cell: eight zeros, then the natural index counted from 1. For `active`
    // = {0, 3} the ninth ints are 1 and 4. The indices are taken as given, so the caller keeps
    // them below nx * ny * nz.
    for (int n : active) {
        for (int e = 0; e < 8; ++e) content.gbdesc.push_back(0);
        content.gbdesc.push_back(n + 1);
    }
    return content;
}

// Every cell of the box active, in natural order.
inline TORVInitContent FullBoxInit(int nx, int ny, int nz) {
    std::vector<int> all;
    for (int n = 0; n < nx * ny * nz; ++n) all.push_back(n);
    return BoxInit(nx, ny, nz, all);
}

// Returns void because ASSERT_TRUE requires it. A failed write shows the writer's own message, but
// ends this helper and not the test that called it.
inline void WriteInit(const std::string& path, const TORVInitContent& content) {
    CString error;
    ASSERT_TRUE(ktTORVInitWriter::Write(CString(path), content, error)) << error.str();
}

// Both manager IDs are derived from the model's: "A" gives "A_PROP" and "A_WELL". RecurIDs and
// TestWellIDs build them the same way, so lists made for one model name refer to the same
// managers.
inline ktProp GridInitIDs(const std::string& path, const char* model = "M", const char* importProps = "true") {
    const std::string m = model;
    ktProp id;
    id.AddPair("Vendor", "TORV");
    id.AddPair("PathName", CString(path));
    id.AddPair("ModelID", CString(m));
    id.AddPair("PropManangerID", CString(m + "_PROP"));
    id.AddPair("WellManagerID", CString(m + "_WELL"));
    id.AddPair("IsImportInitProp", importProps);
    return id;
}

// The pair list without the pair of that name.
inline ktProp Without(const ktProp& list, const char* name) {
    // Builds a new list, so `list` can be used again for the next omission. A name that does not
    // occur gives a full copy.
    ktProp copy;
    for (int i = 0; i < list.GetPairNumber(); ++i) {
        AUptr<ktPropPair> pair = list.GetPair(i, false);
        if (pair->GetName() != name) copy.AddPair(pair->GetName(), pair->GetValue());
    }
    return copy;
}

// -------------------------------------------------------- recurrent files

// A step with `properties` float blocks (values 1000 * step + 10 * block + p)
// and `wells` wells, one perforation each, at cell (1, 1, 1).
inline TORVStepContent BoxStep(int timeStep, TORVDate date, int cells, int properties, int wells) {
    TORVStepContent step;
    step.timeStep = timeStep;
    step.date = date;
    for (int b = 0; b < properties; ++b) {
        std::vector<float> values(static_cast<size_t>(cells));
        // Step 2, block 1, cell 3 gives 2013, so a value tells where it came from. This holds up
        // to 10 cells and 100 blocks; beyond that, cell 10 of block 0 equals cell 0 of block 1.
        for (int p = 0; p < cells; ++p) values[static_cast<size_t>(p)] = 1000.0f * timeStep + 10.0f * b + p;
        step.properties.push_back(MakeFloatPropBlock(FormatString("PROP%d", b), "UNIT", values));
    }
    // The tables are flat arrays filled well by well. One well quantity and one perforation
    // quantity are named, so each well adds one value to wellDyn (10, 20, 30 and so on) and one to
    // perfDyn.
    TORVWellTable& table = step.wells;
    table.maxPerfs = 1;
    table.wellDynNames = {"WOPR"};
    table.wellDynUnits = {"SM3/DAY"};
    table.perfDynNames = {"CPRES"};
    table.perfDynUnits = {"BARSA"};
    for (int w = 0; w < wells; ++w) {
        table.wellNames.push_back(FormatString("W%d", w + 1));
        // Of these twelve ints just the fourth changes from well to well; the fifth int of the
        // perforation record below carries the same w + 1.
        const int desc[12] = {1, 1, 1, w + 1, 1, 0, 1, 0, 1, 0, 1, 0};
        table.wellDesc.insert(table.wellDesc.end(), desc, desc + 12);
        const int perf[6] = {1, 1, 1, 1, w + 1, 1};
        table.perfDesc.insert(table.perfDesc.end(), perf, perf + 6);
        table.wellDyn.push_back(10.0f * (w + 1));
        table.perfDyn.push_back(200.0f);
        // Raised together with each record added to perfDesc; a new perforation must extend
        // perfDesc, perfDyn and this count alike.
        ++table.totalPerfs;
    }
    return step;
}

// The cell count is a parameter of its own because a box with inactive cells has fewer than nx *
// ny * nz. Pass the same number to BoxStep, which sizes its blocks by it.
inline TORVRecurrentContent BoxRecurrent(int nx, int ny, int nz, int cells) {
    TORVRecurrentContent content;
    content.dims[0] = nx;
    content.dims[1] = ny;
    content.dims[2] = nz;
    content.cells = cells;
    return content;
}

inline void WriteRecurrent(const std::string& path, const TORVRecurrentContent& content) {
    CString error;
    ASSERT_TRUE(ktTORVRecurrentWriter::Write(CString(path), content, error)) << error.str();
}

inline ktProp RecurIDs(const std::string& path, const char* model = "M") {
    const std::string m = model;
    ktProp id;
    id.AddPair("Vendor", "TORV");
    id.AddPair("PathName", CString(path));
    id.AddPair("ModelID", CString(m));
    id.AddPair("PropManangerID", CString(m + "_PROP"));
    id.AddPair("WellManagerID", CString(m + "_WELL"));
    return id;
}

// ------------------------------------------------------- test profile files

inline stDataLine ProfileLine(int type, const char* well, TORVDate date, float top, std::vector<float> values) {
    // The interval is one unit long: top 2000 gives bottom 2001. The values are copied into an
    // array the line owns, and valueCount is taken from the vector so that the two agree.
    stDataLine line;
    line.type = type;
    line.wellName = well;
    line.date = date;
    line.top = top;
    line.bottom = top + 1.0f;
    line.valueCount = static_cast<int>(values.size());
    line.values = AUptrArray<float>(new float[values.size()]);
    for (size_t v = 0; v < values.size(); ++v) line.values[static_cast<std::ptrdiff_t>(v)] = values[v];
    return line;
}

inline void WriteProfile(const std::string& path, int type, const std::vector<stDataLine>& lines) {
    CString error;
    ASSERT_TRUE(ktTestProfileWriter::Write(CString(path), type, lines, error)) << error.str();
}

// `paths` is passed on as one text, so a pair of files is written into it as "{first,second}".
inline ktProp TestWellIDs(const std::string& paths, const char* model = "M") {
    const std::string m = model;
    ktProp id;
    id.AddPair("ModelID", CString(m));
    id.AddPair("WellManagerID", CString(m + "_WELL"));
    id.AddPair("PathName", CString(paths));
    return id;
}

// ------------------------------------------------------------- store data

inline std::vector<float> FloatValues(const AUptr<ktProperty>& property) {
    // as<float>() reinterprets the stored data, so the property must hold floats; use IntValues
    // for the others. The result is a copy and stays valid without the property.
    const float* data = property->GetData().as<float>();
    return std::vector<float>(data, data + property->GetDataCount());
}

inline std::vector<int> IntValues(const AUptr<ktProperty>& property) {
    const int* data = property->GetData().as<int>();
    return std::vector<int>(data, data + property->GetDataCount());
}

// Keeps the collection's order, so a test can check which property stands at a given position.
inline std::vector<std::string> PropertyNames(const AUptr<ktPropertyCollection>& collection) {
    std::vector<std::string> names;
    for (int i = 0; i < collection->GetPropertyCount(); ++i) names.push_back(collection->GetPropertyAt(i)->GetName().str());
    return names;
}

}  // namespace importtest
