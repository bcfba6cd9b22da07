/*
 * Runs the threshold and property-selection commands on a shown box model and reads the engine's
 * settings back through the model-group object. The threshold tests follow the pairs of one
 * command in order, from creating a threshold to changing and removing it. The selection tests
 * follow the active property as its name, type or time step changes. Both groups also make lookups
 * fail, and the two commands report to different loggers: threshold failures reach the host's
 * default logger, selection failures the viewer's.
 */
#include <nlohmann/json.hpp>

#include "ModelGroupFixture.h"

using namespace mgtest;

namespace {

// The type text has to match exactly; "Recurrent" in place of the second constant finds no
// property.
const char* const kStatic = "静态属性";
const char* const kRecurrent = "动态属性";

}  // namespace

class ThresholdSetTest : public ModelGroupTest {
protected:
    // The defaults address the static PORO threshold of "G", so a test spells out only the part of
    // the identification it varies.
    bool Threshold(Texts prop, const char* name = "PORO", const char* type = kStatic, const char* object = "G") {
        return Run("ktCommandThresholdSet",
                   {{"ModelGroupObjID", object}, {"PropertyName", name}, {"PropertyType", type}}, prop);
    }
    // Looks the threshold up again on each call, so no pointer is kept across a command that adds
    // or removes one. Null means there is no threshold of that name and type.
    const ktThreshold* Find(const char* name = "PORO", const char* type = kStatic) const {
        return group->GetThresholds().Find(name, type);
    }
    CModelGroupObj* group = Show("M", SmallBox(2), "G");
};

TEST_F(ThresholdSetTest, PairsApplyInOrderToTheThresholdOfNameAndType) {
    // A threshold must exist before the other pairs change it.
    ASSERT_TRUE(Threshold({{"SetThreshold", "{1,2}"}, {"EnableThreshold", "false"}, {"AddThreshold", ""}}));
    ASSERT_NE(Find(), nullptr);
    EXPECT_FALSE(Find()->hasRange);
    EXPECT_TRUE(Find()->enabled);
    EXPECT_FALSE(Find()->exclusive);

    // The value given to AddThreshold does not matter, and adding an existing threshold neither
    // duplicates it nor stops the pairs after it.
    ASSERT_TRUE(Threshold({{"AddThreshold", "x"}, {"SetThreshold", "{0.1,0.3}"}, {"EnableThreshold", "true"}}));
    EXPECT_EQ(group->GetThresholds().GetThresholdCount(), 1);  // added once
    EXPECT_TRUE(Find()->hasRange);
    EXPECT_FLOAT_EQ(Find()->from, 0.1f);
    EXPECT_FLOAT_EQ(Find()->to, 0.3f);

    // Name and type both tell thresholds apart, case-sensitively.
    ASSERT_TRUE(Threshold({{"AddThreshold", ""}}, "PORO", kRecurrent));
    ASSERT_TRUE(Threshold({{"AddThreshold", ""}}, "poro"));
    EXPECT_EQ(group->GetThresholds().GetThresholdCount(), 3);
    ASSERT_TRUE(Threshold({{"ExclusiveThreshold", "true"}}, "poro"));
    EXPECT_FALSE(Find()->exclusive);
    EXPECT_TRUE(Find("poro")->exclusive);

    // Once the first pair has removed the threshold, the second has nothing to act on, and the
    // command still succeeds.
    ASSERT_TRUE(Threshold({{"RemoveThreshold", ""}, {"EnableThreshold", "false"}}, "poro"));
    EXPECT_EQ(Find("poro"), nullptr);
    EXPECT_EQ(group->GetThresholds().GetThresholdCount(), 2);
}

TEST_F(ThresholdSetTest, RangeValuesArePassedAsGivenAndOtherCountsSkipped) {
    // The ends are stored in the order given, not sorted; a reversed range is dealt with when
    // cells are selected.
    ASSERT_TRUE(Threshold({{"AddThreshold", ""}, {"SetThreshold", "{5,1}"}}));
    EXPECT_FLOAT_EQ(Find()->from, 5.0f);
    EXPECT_FLOAT_EQ(Find()->to, 1.0f);
    // A list without exactly two values leaves the stored range alone and does not count as a
    // failure.
    for (const char* value : {"{1,2,3}", "{7}", "{}"}) {
        EXPECT_TRUE(Threshold({{"SetThreshold", value}})) << value;
        EXPECT_FLOAT_EQ(Find()->from, 5.0f) << value;
        EXPECT_FLOAT_EQ(Find()->to, 1.0f) << value;
    }
    // Only the exact text true switches on.
    for (const char* value : {"True", "1", "TRUE"}) {
        // The first pair switches exclusive on, so a false afterwards must come from the second:
        // other text switches off rather than being ignored.
        ASSERT_TRUE(Threshold({{"ExclusiveThreshold", "true"}, {"ExclusiveThreshold", value}}));
        EXPECT_FALSE(Find()->exclusive) << value;
    }
    // An element that is not a number fails the command; earlier pairs stay.
    ClearMessages();
    // The loop above left exclusive off, so finding it on shows that the first pair was kept. The
    // threshold still existing shows that RemoveThreshold, after the failing pair, did not run.
    EXPECT_FALSE(Threshold({{"ExclusiveThreshold", "true"}, {"SetThreshold", "{1,abc}"}, {"RemoveThreshold", ""}}));
    EXPECT_EQ(DefaultErrors().size(), 2u);
    ASSERT_NE(Find(), nullptr);
    EXPECT_TRUE(Find()->exclusive);
}

TEST_F(ThresholdSetTest, IdentificationAndLookupFailures) {
    // Gives "Slice1" a real object that is not a model group, so its lookup has to fail by kind
    // and not by name.
    ASSERT_NE(group->AddIJKSlice("Slice1"), 0);
    // Several cases hold two faults at once, such as an unknown object and no PropertyName. The
    // single message expected then shows which check comes first.
    struct Case {
        Texts id;
        std::string error;
    } cases[] = {
        // The identification values are read before any object is looked up.
        {{{"PropertyName", "PORO"}, {"PropertyType", kStatic}},
         "获取命令ktCommandThresholdSet的ID参数 ModelGroupObjID 失败"},
        {{{"ModelGroupObjID", "Nope"}, {"PropertyType", kStatic}},
         "获取命令ktCommandThresholdSet的ID参数 PropertyName 失败"},
        {{{"ModelGroupObjID", "Nope"}, {"PropertyName", "PORO"}},
         "获取命令ktCommandThresholdSet的ID参数 PropertyType 失败"},
        {{{"ModelGroupObjID", "Nope"}, {"PropertyName", "PORO"}, {"PropertyType", kStatic}}, "不能找到对象 Nope"},
        {{{"ModelGroupObjID", "Slice1"}, {"PropertyName", "PORO"}, {"PropertyType", kStatic}},
         "不能找到对象 Slice1"},
    };
    for (const Case& c : cases) {
        ClearMessages();
        EXPECT_FALSE(Run("ktCommandThresholdSet", c.id, {{"AddThreshold", ""}})) << c.error;
        EXPECT_EQ(DefaultErrors(), std::vector<std::string>{c.error});
        EXPECT_TRUE(ViewerErrors().empty());
    }
    EXPECT_EQ(group->GetThresholds().GetThresholdCount(), 0);
}

class SelectPropertyTest : public ModelGroupTest {
protected:
    bool Select(Texts prop, const char* object = "G") {
        return Run("ktCommandSelectProperty", {{"ModelGroupObjID", object}}, prop);
    }
    CModelGroupObj* group = Show("M", SmallBox(3), "G");
};

TEST_F(SelectPropertyTest, TheActivePropertyIsLookedUpByNameAndType) {
    // With no pairs the command succeeds and leaves no property active.
    EXPECT_TRUE(Select({}));
    EXPECT_TRUE(group->GetActiveProp().GetActiveProperty().IsEmpty());

    // Type comes before name here and after it further down; either order finds the property.
    ASSERT_TRUE(Select({{"ActivePropType", kStatic}, {"ActivePropName", "PORO"}}));
    AUptr<ktProperty> poro = group->GetActiveProp().GetActiveProperty();
    ASSERT_FALSE(poro.IsEmpty());
    EXPECT_EQ(poro, store.Find("M")->GetPropertyManager(0)->FindProperty("PORO", ktProperty::nNullTimeStep));
    const ktValueRange& range = group->GetSelection().GetActiveRange();
    EXPECT_TRUE(range.valid);
    EXPECT_FLOAT_EQ(range.min, 0.10f);
    EXPECT_FLOAT_EQ(range.max, 0.20f);

    // A recurrent property follows the active time step.
    ASSERT_TRUE(Select({{"ActivePropName", "PRESSURE"}, {"ActivePropType", kRecurrent}}));
    EXPECT_EQ(group->GetActiveProp().GetActiveProperty()->GetTimeStep(), 1);
    EXPECT_FLOAT_EQ(group->GetSelection().GetActiveRange().max, 110.0f);
    // The step is moved on the engine object, not by a command, and both the active property and
    // its range follow without a new selection.
    group->GetTimeAnimate().GotoEnd();
    EXPECT_EQ(group->GetActiveProp().GetActiveProperty()->GetTimeStep(), 3);
    EXPECT_FLOAT_EQ(group->GetSelection().GetActiveRange().min, 300.0f);
    EXPECT_FLOAT_EQ(group->GetSelection().GetActiveRange().max, 310.0f);

    // Name and type must both match and the command still succeeds; a name
    // the model does not have is said in a warning naming the closest one.
    struct Wrong {
        Texts pairs;
        std::vector<std::string> warnings;
    };
    // The first case changes only the type, so the name is still PRESSURE, which has no static
    // version. There and in the last case the name exists in the model, so no warning is given.
    const Wrong wrongs[] = {
        {{{"ActivePropType", kStatic}}, {}},
        {{{"ActivePropName", "pressure"}}, {"模型中没有名为 \"pressure\" 的属性；最接近的属性名是 \"PRESSURE\""}},
        {{{"ActivePropName", "PORO2"}}, {"模型中没有名为 \"PORO2\" 的属性；最接近的属性名是 \"PORO\""}},
        {{{"ActivePropName", "PRESSURE"}, {"ActivePropType", "Recurrent"}}, {}},
    };
    for (const Wrong& wrong : wrongs) {
        ClearMessages();
        ASSERT_TRUE(Select(wrong.pairs));
        EXPECT_TRUE(group->GetActiveProp().GetActiveProperty().IsEmpty());
        EXPECT_FALSE(group->GetSelection().GetActiveRange().valid);
        EXPECT_EQ(ViewerWarnings(), wrong.warnings);
        EXPECT_TRUE(ViewerErrors().empty());
        EXPECT_TRUE(DefaultErrors().empty());
        // Restores a property that is found, so the empty result of the next case comes from its
        // own pairs and not from the case before.
        ASSERT_TRUE(Select({{"ActivePropName", "PRESSURE"}, {"ActivePropType", kRecurrent}}));
    }
}

TEST_F(SelectPropertyTest, FailuresGoToTheViewersLogger) {
    // "Wells" must exist in the tree, so that its case fails for what the object is and not for an
    // unknown name.
    ASSERT_TRUE(Run("ktCommandAddWellSC", {{"ModelGroupObjID", "G"}, {"WellObjID", "Wells"}}));
    struct Case {
        Texts id;
        std::string error;
    } cases[] = {
        {{}, "获取命令ktCommandSelectProperty的ID参数 ModelGroupObjID 失败"},
        {{{"ModelGroupObjID", "Nope"}}, "不能找到对象 Nope"},
        {{{"ModelGroupObjID", "Wells"}}, "不能找到对象 Wells"},  // a well-group object has no IActiveProp
    };
    for (const Case& c : cases) {
        ClearMessages();
        EXPECT_FALSE(Run("ktCommandSelectProperty", c.id, {{"ActivePropName", "PORO"}})) << c.error;
        EXPECT_EQ(ViewerErrors(), std::vector<std::string>{c.error});
        EXPECT_TRUE(DefaultErrors().empty());
    }
    // Since identification failed, the ActivePropName pair was not applied to "G" either.
    EXPECT_EQ(group->GetActiveProp().GetActivePropName(), "");
}
