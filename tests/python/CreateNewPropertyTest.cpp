// ktCommandCreateNewProperty: static and recurrent properties, their arrays,
// refusals and messages.
#include <gtest/gtest.h>

#include "CalcFixture.h"

namespace {

// Runs ktCommandCreateNewProperty on the model of a Calc and checks where the new property lands,
// what its array holds and what is logged. NewPropertyIDs builds the six id pairs, with a float
// property of M1 as the default, and CreateProperty executes the command with them. The command
// finds the store through the active view, so a Calc with its host must exist before
// CreateProperty is called. Results are read back through the fixture's property manager and the
// host's log. The fixture's model starts with two properties in each collection, so a new one
// appears at index 2.
ktProp NewPropertyIDs(const char* type, const char* name, const char* dataType = "1", const char* model = "M1",
                      const char* manager = "M1_PROP") {
    return Pairs({{"ModelID", model},
                  {"PropManangerID", manager},
                  {"PropertyType", type},
                  {"PropertyName", name},
                  {"PropertyUnit", "m3"},
                  {"DataType", dataType}});
}

bool CreateProperty(const ktProp& ids) { return MakeCommand("ktCommandCreateNewProperty", ids)->Execute(false); }

// The command compares the type with these texts exactly; the refusal cases show that "static" or
// a trailing blank is not accepted.
const char* const kStatic = "静态属性";
const char* const kRecurrent = "动态属性";

}  // namespace

TEST(CreateNewProperty, StaticPropertyGetsOneZeroedArrayInTheStaticCollection) {
    // 10 x 10 x 10 cells, none left out and no time steps, hence the array length of 1000 below.
    Calc calc({10, 10, 10, 0, {}});
    ASSERT_TRUE(CreateProperty(NewPropertyIDs(kStatic, "PORO_NEW", "0")));
    AUptr<ktPropertyCollection> init = calc.Manager()->GetInitPropertyCollection();
    ASSERT_EQ(init->GetPropertyCount(), 3);
    AUptr<ktProperty> p = init->GetPropertyAt(2);
    EXPECT_EQ(p->GetName().str(), "PORO_NEW");
    EXPECT_EQ(p->GetUnit().str(), "m3");
    EXPECT_EQ(p->GetDataCount(), 1000);
    EXPECT_EQ(p->GetTimeStep(), ktProperty::nNullTimeStep);
    EXPECT_EQ(p->GetDataType(), ktProperty::IntType);
    // Values turns integers into floats, so the same comparison serves both data types.
    EXPECT_EQ(calc.Values("PORO_NEW"), std::vector<float>(1000, 0.0f));
    EXPECT_EQ(calc.host.loger->Infos(), std::vector<std::string>{"创建新属性 PORO_NEW 成功"});
    EXPECT_TRUE(calc.host.loger->Errors().empty());
}

TEST(CreateNewProperty, RecurrentPropertyGetsItsOwnArrayAtEveryTimeStep) {
    // The list {5} takes one cell out of the 4 x 3 x 2 = 24, so each array must have 23 values:
    // the length follows the active cells, not the full box.
    Calc calc({4, 3, 2, 3, {5}});
    ASSERT_TRUE(CreateProperty(NewPropertyIDs(kRecurrent, "SGAS")));
    std::vector<char*> arrays;
    for (int step = 1; step <= 3; ++step) {
        AUptr<ktPropertyCollection> collection = calc.Manager()->GetRecurPropertyCollection(step);
        ASSERT_EQ(collection->GetPropertyCount(), 3);
        AUptr<ktProperty> p = collection->GetPropertyAt(2);
        EXPECT_EQ(p->GetName().str(), "SGAS");
        EXPECT_EQ(p->GetTimeStep(), step);
        EXPECT_EQ(p->GetDataCount(), 23);
        EXPECT_EQ(p->GetDataType(), ktProperty::FloatType);
        EXPECT_EQ(calc.Values("SGAS", step), std::vector<float>(23, 0.0f));
        // The addresses are only compared with each other below, to show that neighbouring time
        // steps do not share one array.
        arrays.push_back(p->GetData().get());
    }
    EXPECT_NE(arrays[0], arrays[1]);
    EXPECT_NE(arrays[1], arrays[2]);
    // A recurrent property must not show up among the static ones, which stay at two.
    EXPECT_EQ(calc.Manager()->GetInitPropertyCollection()->GetPropertyCount(), 2);
}

TEST(CreateNewProperty, SameNameTwiceGivesTwoProperties) {
    Calc calc;
    ASSERT_TRUE(CreateProperty(NewPropertyIDs(kStatic, "PORO_NEW")));
    ASSERT_TRUE(CreateProperty(NewPropertyIDs(kStatic, "PORO_NEW")));
    AUptr<ktPropertyCollection> init = calc.Manager()->GetInitPropertyCollection();
    // Names are not checked for duplicates: 2 existing + 2 new = 4, appended in order, each with
    // its own array.
    ASSERT_EQ(init->GetPropertyCount(), 4);
    EXPECT_EQ(init->GetPropertyAt(3)->GetName().str(), "PORO_NEW");
    EXPECT_NE(init->GetPropertyAt(2)->GetData().get(), init->GetPropertyAt(3)->GetData().get());
    EXPECT_EQ(calc.host.loger->Infos(),
              (std::vector<std::string>{"创建新属性 PORO_NEW 成功", "创建新属性 PORO_NEW 成功"}));
}

TEST(CreateNewProperty, RefusalsAndTheirMessages) {
    struct Case {
        ktProp ids;
        std::vector<std::string> errors;  // empty: no message at all
    } cases[] = {
        {NewPropertyIDs("static", "P"), {}},
        {NewPropertyIDs("静态属性 ", "P"), {}},
        {NewPropertyIDs(kStatic, "P", "1", "M9"), {"不能找到对象M9"}},
        {NewPropertyIDs(kStatic, "P", "1", "M1", "M1_WELL"), {"不能找到对象M1_WELL"}},
        {NewPropertyIDs(kRecurrent, "SGAS"), {"创建新属性 SGAS 失败, 属性管理器 M1_PROP 没有动态时间步"}},
        {Pairs({{"ModelID", "M1"}, {"PropManangerID", "M1_PROP"}, {"PropertyType", kStatic}, {"PropertyName", "P"},
                {"PropertyUnit", "m3"}}),
         {"获取命令ktCommandCreateNewProperty的ID参数 DataType 失败"}},
        {Pairs({{"PropManangerID", "M1_PROP"}}), {"获取命令ktCommandCreateNewProperty的ID参数 ModelID 失败"}},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps messages and properties of one case out of the next.
        // It has no time steps, which is what makes the recurrent case fail.
        Calc calc({4, 3, 2, 0, {}});
        EXPECT_FALSE(CreateProperty(c.ids));
        // The comparison is exact, so the last case, where five ids are missing, also shows that
        // the command stops at the first one, ModelID.
        EXPECT_EQ(calc.host.loger->Errors(), c.errors);
        EXPECT_TRUE(calc.host.loger->Infos().empty());
        EXPECT_EQ(calc.Manager()->GetInitPropertyCollection()->GetPropertyCount(), 2);
        EXPECT_EQ(calc.Manager()->GetTotalTimeSteps(), 0);
    }

    // A host without an active view or store: a logged failure, not the end
    // of the process.
    Calc calc({4, 3, 2, 0, {}});
    AfxFunctions::SetActiveView(nullptr);
    EXPECT_FALSE(CreateProperty(NewPropertyIDs(kStatic, "P")));
    // The view loses its store while it is not active and is then made active again, so this
    // second call gets past the view check and fails at the store.
    calc.host.views[0]->SetModelManager(nullptr);
    AfxFunctions::SetActiveView(calc.host.views[0].get());
    EXPECT_FALSE(CreateProperty(NewPropertyIDs(kStatic, "P")));
    // The log is not cleared between the two calls, so both messages are expected, in this order.
    EXPECT_EQ(calc.host.loger->Errors(),
              (std::vector<std::string>{"没有活动视图，命令ktCommandCreateNewProperty无法执行",
                                        "活动视图没有模型库，命令ktCommandCreateNewProperty无法执行"}));
    // The manager is reached through the fixture's own model pointer, so this check works although
    // the view has no store any more.
    EXPECT_EQ(calc.Manager()->GetInitPropertyCollection()->GetPropertyCount(), 2);
}

TEST(CreateNewProperty, DataTypeDecidesHowTheCalculatorSeesTheValues) {
    Calc calc({4, 3, 2, 0, {}});
    ASSERT_TRUE(CreateProperty(NewPropertyIDs(kStatic, "NEWF", "1")));
    ASSERT_TRUE(CreateProperty(NewPropertyIDs(kStatic, "NEWI", "0")));
    // Only the two types of the store exist; another number is refused, not
    // stored as float.
    for (const char* type : {"7", "-1", "2"}) {
        // Without this the exact comparison below would also see the messages of earlier rounds.
        calc.host.loger->messages.clear();
        EXPECT_FALSE(CreateProperty(NewPropertyIDs(kStatic, "NEWX", type))) << type;
        EXPECT_EQ(calc.host.loger->Errors(),
                  std::vector<std::string>{std::string("创建新属性 NEWX 失败, 数据类型 ") + type +
                                           " 不是 0 (整数) 或 1 (浮点数)"});
        // -1 is the time step of static properties; a refused type must not leave a half-made
        // property behind.
        EXPECT_FALSE(calc.Manager()->FindProperty("NEWX", -1));
    }
    // The script sees each property under its name plus "_I". Assigning to the slice [:] writes
    // into the existing array, whereas a plain assignment would bind the name to a new object.
    ASSERT_TRUE(calc.Expr("import numpy\n"
                          "assert NEWF_I.dtype == numpy.float32 and NEWI_I.dtype == numpy.int32\n"
                          "assert len(NEWF_I) == kt_nCells\n"
                          "NEWF_I[:] = 0.25\nNEWI_I[:] = 0.75 * 4",
                          0))
        << calc.Errors();
    EXPECT_EQ(calc.Values("NEWF"), std::vector<float>(24, 0.25f));
    // 0.75 * 4 = 3.0 is stored in the int32 array as 3, in all 24 cells.
    EXPECT_EQ(calc.Values("NEWI"), std::vector<float>(24, 3.0f));
}
