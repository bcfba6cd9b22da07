/*
 * Exercises the in-memory store through its public calls: models held by a manager of models, and
 * the property and well managers held by each model. The tests build small objects with the local
 * helpers, add them, and then compare handles rather than contents, so a lookup must return the
 * very object that was added. The add calls tested here share one convention: false means the item
 * was new, true means it took the place of one with the same key. Keys are string IDs for models
 * and managers and time steps for collections. Lookups that find nothing give an empty handle,
 * while an index out of range throws CInvalidArgException.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RazuFixtures.h"
#include "razu.h"

using namespace razu_test;

namespace {

// Each call builds a separate grid. A test that compares grid handles, or wants a model and its
// managers on one grid, must keep the returned handle and pass it on.
AUptr<ktGrid> SmallGrid() { return MakeAUptr<ktGrid>(MakeGrid(2, 2, 1, {2, 4})); }

// The count is taken from the vector, so it agrees with the data. The unit is the same for every
// name, since these tests look properties up by name and time step only.
AUptr<ktProperty> FloatProperty(const char* name, int timeStep, std::vector<float> values) {
    return MakeAUptr<ktProperty>(name, "M3", RawFloats(values), static_cast<int>(values.size()),
                                 ktProperty::FloatType, timeStep);
}

// The model and both of its managers share one grid. Manager IDs are the same in every model made
// here. The name argument lets two models with the same ID be told apart, as in the replacement
// test.
AUptr<ktModel> NewModel(const char* id, const char* name = "CASE1") {
    AUptr<ktGrid> grid = SmallGrid();
    auto model = MakeAUptr<ktModel>(id, name, grid);
    model->AddPropertyManager(MakeAUptr<ktPropertyManager>("PM", grid), MakeAUptr<ktWellManager>("WM", grid));
    return model;
}

// The three objects are read through ktObject pointers, so the calls go through the base class.
// The arrays are parallel: entry i of each describes the same object, and a new class needs an
// entry in all of them and a higher loop limit.
TEST(ktStore, ClassAndManagerNames) {
    AUptr<ktGrid> grid = SmallGrid();
    ktModel model("M1", "CASE1", grid);
    ktPropertyManager properties("PM1", grid);
    ktWellManager wells("WM1", grid);
    const ktObject* objects[] = {&model, &properties, &wells};
    const char* classIDs[] = {"ktModel", "ktPropertyManager", "ktWellManager"};
    const char* ids[] = {"M1", "PM1", "WM1"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(objects[i]->GetClassID(), classIDs[i]);
        EXPECT_EQ(objects[i]->GetObjID(), ids[i]);
        EXPECT_TRUE(objects[i]->CanDisplayUI());
    }
    EXPECT_EQ(ktModel::GetManagerID(), "模型");
    EXPECT_EQ(ktPropertyManager::GetManagerID(), "属性管理器");
    EXPECT_EQ(ktWellManager::GetManagerID(), "Well");
    EXPECT_EQ(ktProperty::nNullTimeStep, -1);
    EXPECT_EQ(ktProperty::GetInitTypeName(), "静态属性");
    EXPECT_EQ(ktProperty::GetRecurTypeName(), "动态属性");
    EXPECT_EQ(ktProperty::GetCellNaturalIndexName(), "Cells");
    EXPECT_EQ(ktProperty::GetCellINaturalIndexName(), "IIndex");
    EXPECT_EQ(ktProperty::GetCellJNaturalIndexName(), "JIndex");
    EXPECT_EQ(ktProperty::GetCellKNaturalIndexName(), "KIndex");
}

// The two pairs have IDs that differ only in case, so a lookup that ignored case would return the
// wrong manager or count one pair as a replacement of the other.
TEST(ktModel, ManagersAreAddedInPairsAndFoundByExactID) {
    AUptr<ktGrid> grid = SmallGrid();
    ktModel model("M1", "CASE1", grid);
    EXPECT_EQ(model.GetObjID(), "M1");
    EXPECT_EQ(model.GetModelName(), "CASE1");
    EXPECT_EQ(model.GetGrid(), grid);
    EXPECT_EQ(model.GetPropertyManagerCount(), 0);

    auto pm1 = MakeAUptr<ktPropertyManager>("PM1", grid);
    auto wm1 = MakeAUptr<ktWellManager>("WM1", grid);
    auto pm2 = MakeAUptr<ktPropertyManager>("pm1", grid);
    auto wm2 = MakeAUptr<ktWellManager>("wm1", grid);
    // False here means that neither manager of the pair displaced one already held.
    EXPECT_FALSE(model.AddPropertyManager(pm1, wm1));
    EXPECT_FALSE(model.AddPropertyManager(pm2, wm2));
    EXPECT_EQ(model.GetPropertyManagerCount(), 2);
    EXPECT_EQ(model.GetWellManagerCount(), 2);
    EXPECT_EQ(model.GetPropertyManager(0), pm1);
    EXPECT_EQ(model.GetWellManager(1), wm2);
    EXPECT_EQ(model.FindPropertyManager("PM1"), pm1);
    EXPECT_EQ(model.FindPropertyManager("pm1"), pm2);
    EXPECT_EQ(model.FindWellManager("WM1"), wm1);
    // "Pm1" matches neither spelling. "PM1" is held, but as a property manager, so the well lookup
    // must not find it: the two kinds have separate ID spaces.
    EXPECT_TRUE(model.FindPropertyManager("Pm1").IsEmpty());
    EXPECT_TRUE(model.FindWellManager("PM1").IsEmpty());
    EXPECT_EQ(pm1->GetGrid(), grid);
    EXPECT_EQ(wm1->GetGrid(), grid);

    // With two managers of each kind held, -1 lies just below the valid range 0 to 1 and 2 just
    // above it.
    for (int bad : {-1, 2}) {
        EXPECT_THROW(model.GetPropertyManager(bad), CInvalidArgException);
        EXPECT_THROW(model.GetWellManager(bad), CInvalidArgException);
    }

    // A manager of an ID already held replaces that one in its place.
    auto pm1b = MakeAUptr<ktPropertyManager>("PM1", grid);
    // The well manager has a new ID while its partner reuses "PM1". Each half of the pair is
    // handled on its own: property managers stay at 2, well managers grow to 3, and the call
    // returns true though only one of the two was replaced. The two counts can therefore differ,
    // and an index need not give matching partners.
    auto wm3 = MakeAUptr<ktWellManager>("WM3", grid);
    EXPECT_TRUE(model.AddPropertyManager(pm1b, wm3));
    EXPECT_EQ(model.GetPropertyManagerCount(), 2);
    EXPECT_EQ(model.GetWellManagerCount(), 3);
    EXPECT_EQ(model.GetPropertyManager(0), pm1b);
    EXPECT_EQ(model.FindPropertyManager("PM1"), pm1b);
    EXPECT_EQ(model.FindWellManager("WM3"), wm3);
}

// Keeps a text line for each notification in the order received. Only strings are stored, never
// handles, so the observer does not keep a model alive and cannot disturb the use counts checked
// later.
struct RecordingObserver : IObserver {
    std::vector<std::string> events;
    void OnObjectAdded(const AUptr<ktObject>& o) override { events.push_back("add " + Describe(o)); }
    void OnObjectRemoved(const AUptr<ktObject>& o) override { events.push_back("remove " + Describe(o)); }
    // Writes "ID/name", for example "M1/OLD", because the ID alone could not tell a replaced model
    // from its successor. The name exists only on ktModel, hence the cast; another kind of object
    // gets "?". The handle must not be empty, as it is dereferenced.
    static std::string Describe(const AUptr<ktObject>& o) {
        auto model = std::dynamic_pointer_cast<ktModel>(o.shared());
        return o->GetObjID().str() + "/" + (model ? model->GetModelName().str() : "?");
    }
};

TEST(ktModelManager, AddFindReplaceRemove) {
    ktModelManager store;
    RecordingObserver observer;
    // The store is given a plain pointer to an object on the stack, which the test unregisters
    // again before it ends.
    store.AddObserver(&observer);

    AUptr<ktModel> first = NewModel("M1", "OLD");
    // Differs from "M1" only in case and must count as a separate model, not as a replacement.
    AUptr<ktModel> lower = NewModel("m1", "LOWER");
    AUptr<ktModel> other = NewModel("M2", "OTHER");
    EXPECT_FALSE(store.AddModel(first));
    EXPECT_FALSE(store.AddModel(lower));
    EXPECT_FALSE(store.AddModel(other));
    EXPECT_EQ(store.GetModelCount(), 3);
    EXPECT_EQ(store.Find("M1"), first);
    EXPECT_EQ(store.Find("m1"), lower);
    EXPECT_TRUE(store.Find("M3").IsEmpty());
    EXPECT_TRUE(store.Find("").IsEmpty());

    // Same ID: the new model takes the old one's place; the store releases
    // the old model, which lives on while a command holds it.
    AUptr<ktModel> second = NewModel("M1", "NEW");
    // The count is compared with its earlier value, not with a fixed number. A drop of exactly one
    // shows that the store held one reference and let it go.
    long before = first.use_count();
    EXPECT_TRUE(store.AddModel(second));
    EXPECT_EQ(store.GetModelCount(), 3);
    EXPECT_EQ(store.Find("M1"), second);
    EXPECT_EQ(store.GetModelAt(0), second);
    EXPECT_EQ(first.use_count(), before - 1);
    EXPECT_EQ(first->GetModelName(), "OLD");

    // Removal is of the object held, not of any model with that ID.
    EXPECT_FALSE(store.RemoveModel(first));
    EXPECT_EQ(store.Find("M1"), second);
    // The failed removal above left the new model in place, so this one succeeds. Repeating it, or
    // passing an empty handle, returns false without an exception.
    EXPECT_TRUE(store.RemoveModel(second));
    EXPECT_TRUE(store.Find("M1").IsEmpty());
    EXPECT_FALSE(store.RemoveModel(second));
    EXPECT_FALSE(store.RemoveModel(AUptr<ktModel>()));
    EXPECT_EQ(store.GetModelCount(), 2);
    // The local handle is the last owner: neither the store nor the observer still refers to the
    // model.
    EXPECT_EQ(second.use_count(), 1);
    EXPECT_THROW(store.GetModelAt(2), CInvalidArgException);

    // A replacement is reported as a removal of the old model followed by an addition of the new
    // one. The three failed removals leave no entry, so these six lines are the full record.
    EXPECT_EQ(observer.events, (std::vector<std::string>{"add M1/OLD", "add m1/LOWER", "add M2/OTHER",
                                                         "remove M1/OLD", "add M1/NEW", "remove M1/NEW"}));
    store.RemoveObserver(&observer);
    store.AddModel(NewModel("M9"));
    EXPECT_EQ(observer.events.size(), 6u);
}

TEST(ktModelManager, IteratorWalksASnapshot) {
    ktModelManager store;
    store.AddModel(NewModel("A"));
    store.AddModel(NewModel("B"));
    // The iterator is created while both models are held, and "A" is removed before the walk
    // starts.
    AUptr<IIterator<ktModel>> it = store.CreateModelIterator();
    // After this, no handle in the test or the store keeps "A" alive, yet the loop still reads its
    // ID. The iterator must therefore own handles of its own and not merely remember positions in
    // the store.
    store.RemoveModel(store.Find("A"));
    std::vector<std::string> ids;
    while (it->HasNext()) ids.push_back(it->Next()->GetObjID().str());
    EXPECT_EQ(ids, (std::vector<std::string>{"A", "B"}));
}

// The collection with time step -1 is the initial one and is kept apart from the numbered steps:
// it is not counted by GetTotalTimeSteps, but is counted by GetPropertyCollectionCount.
TEST(ktPropertyManager, CollectionsByTimeStep) {
    ktPropertyManager manager("PM", SmallGrid());
    EXPECT_TRUE(manager.GetInitPropertyCollection().IsEmpty());
    EXPECT_EQ(manager.GetTotalTimeSteps(), 0);

    auto init = MakeAUptr<ktPropertyCollection>(ktProperty::nNullTimeStep, ktTime(2011, 7, 27));
    EXPECT_EQ(init->GetTimeStep(), -1);
    EXPECT_EQ(init->GetTime().ToInt(), 20110727);
    EXPECT_FALSE(manager.AddPropertyCollection(init));
    EXPECT_EQ(manager.GetInitPropertyCollection(), init);
    EXPECT_EQ(manager.GetTotalTimeSteps(), 0);

    std::vector<AUptr<ktPropertyCollection>> steps;
    // Added out of order on purpose: 20, 5, 10 must come back below as 5, 10, 20.
    for (int step : {20, 5, 10}) {
        steps.push_back(MakeAUptr<ktPropertyCollection>(step, ktTime(2011, 1, step)));
        EXPECT_FALSE(manager.AddPropertyCollection(steps.back()));
    }
    EXPECT_EQ(manager.GetTotalTimeSteps(), 3);
    CArray<int> numbers;
    numbers.Add(99);  // the array is refilled, not appended to
    EXPECT_EQ(manager.GetTotalTimeSteps(numbers), 3);
    ASSERT_EQ(numbers.GetCount(), 3);
    EXPECT_EQ(numbers[0], 5);
    EXPECT_EQ(numbers[1], 10);
    EXPECT_EQ(numbers[2], 20);
    for (int step : numbers) EXPECT_EQ(manager.GetRecurPropertyCollection(step)->GetTimeStep(), step);
    EXPECT_TRUE(manager.GetPropertyCollection(7).IsEmpty());
    // Three numbered steps plus the initial collection make 4, so the valid indexes are 0 to 3.
    EXPECT_EQ(manager.GetPropertyCollectionCount(), 4);
    EXPECT_EQ(manager.GetPropertyCollectionAt(0), init);
    EXPECT_THROW(manager.GetPropertyCollectionAt(4), CInvalidArgException);

    // A second collection for a time step replaces the first.
    auto again = MakeAUptr<ktPropertyCollection>(10, ktTime(2012, 1, 1));
    EXPECT_TRUE(manager.AddPropertyCollection(again));
    EXPECT_EQ(manager.GetRecurPropertyCollection(10), again);
    EXPECT_EQ(manager.GetTotalTimeSteps(), 3);
    // The literal -1 equals nNullTimeStep, so this collection replaces the initial one.
    auto init2 = MakeAUptr<ktPropertyCollection>(-1, ktTime(2012, 1, 1));
    EXPECT_TRUE(manager.AddPropertyCollection(init2));
    EXPECT_EQ(manager.GetInitPropertyCollection(), init2);
}

// The later step is added before the earlier one, which makes it visible whether results follow
// the order of adding or the order of time steps.
TEST(ktPropertyManager, RecurrentNamesAndLookup) {
    ktPropertyManager manager("PM", SmallGrid());
    auto init = MakeAUptr<ktPropertyCollection>(-1, ktTime(2011, 1, 1));
    init->AddProperty(FloatProperty("PORO", -1, {0.1f, 0.2f}));
    manager.AddPropertyCollection(init);
    auto s10 = MakeAUptr<ktPropertyCollection>(10, ktTime(2011, 2, 1));
    s10->AddProperty(FloatProperty("SWAT", 10, {0.5f, 0.6f}));
    s10->AddProperty(FloatProperty("PRESSURE", 10, {200, 210}));
    auto s5 = MakeAUptr<ktPropertyCollection>(5, ktTime(2011, 1, 15));
    s5->AddProperty(FloatProperty("SOIL", 5, {0.3f, 0.4f}));
    s5->AddProperty(FloatProperty("SWAT", 5, {0.4f, 0.5f}));
    // A second property of the same name is kept and not merged, so this collection holds three.
    // Lookup by name returns the first one, at index 1.
    s5->AddProperty(FloatProperty("SWAT", 5, {0.9f, 0.9f}));
    manager.AddPropertyCollection(s10);
    manager.AddPropertyCollection(s5);

    AUptr<CStringArray> names = manager.GetRecurPropertyNameCollection();
    // Names are gathered by ascending time step and, within a step, in the order added, with
    // repeats dropped. Step 5 gives SOIL and SWAT, then step 10 adds only PRESSURE. PORO is absent
    // because it belongs to the initial collection.
    ASSERT_EQ(names->GetCount(), 3);
    EXPECT_EQ((*names)[0], "SOIL");
    EXPECT_EQ((*names)[1], "SWAT");
    EXPECT_EQ((*names)[2], "PRESSURE");

    EXPECT_EQ(s5->GetPropertyCount(), 3);
    EXPECT_EQ(manager.FindProperty("SWAT", 5), s5->GetPropertyAt(1));
    EXPECT_EQ(manager.FindProperty("PRESSURE", 10), s10->GetPropertyAt(1));
    EXPECT_EQ(manager.FindProperty("PORO", -1), init->GetPropertyAt(0));
    // The name exists at step 10 only. A lookup does not fall back to another step.
    EXPECT_TRUE(manager.FindProperty("PRESSURE", 5).IsEmpty());
    EXPECT_TRUE(manager.FindProperty("swat", 5).IsEmpty());
    EXPECT_TRUE(manager.FindProperty("SWAT", 7).IsEmpty());
    EXPECT_THROW(s5->GetPropertyAt(3), CInvalidArgException);
    EXPECT_THROW(s5->GetPropertyAt(-1), CInvalidArgException);

    AUptr<IIterator1<ktPropertyCollection>> collections = manager.CreateCollectionIterator();
    ASSERT_EQ(collections->GetCount(), 3);
    // Step 5 was added last but stands at index 1, between the initial collection (-1) and step
    // 10, so the iterator goes by time step.
    EXPECT_EQ(collections->GetAt(1), s5);
    AUptr<IIterator1<ktProperty>> properties = s10->CreatePropertyIterator();
    ASSERT_EQ(properties->GetCount(), 2);
    EXPECT_EQ(properties->GetAt(0)->GetName(), "SWAT");
    EXPECT_THROW(properties->GetAt(2), CInvalidArgException);
}

TEST(ktProperty, KeepsWhatItIsGivenAndCopiesShareData) {
    AUptrArray<char> data = RawInts({7, 8, 9});
    ktProperty property("FIPNUM", "NONE", data, 3, ktProperty::IntType, -1);
    EXPECT_EQ(property.GetName(), "FIPNUM");
    EXPECT_EQ(property.GetUnit(), "NONE");
    EXPECT_EQ(property.GetDataCount(), 3);
    EXPECT_EQ(property.GetDataType(), ktProperty::IntType);
    EXPECT_EQ(static_cast<int>(ktProperty::IntType), 0);
    EXPECT_EQ(static_cast<int>(ktProperty::FloatType), 1);
    EXPECT_EQ(property.GetTimeStep(), -1);
    EXPECT_EQ(property.GetData().get(), data.get());

    // Copying a property copies the handle to its data, not the values. A write through the copy
    // shows in the original, so code that wants independent values must allocate its own array.
    ktProperty copy(property);
    copy.GetData().as<int>()[1] = 42;
    EXPECT_EQ(property.GetData().as<int>()[1], 42);
    // Starts with a different value in every field checked below, so a field that the assignment
    // left out would show.
    ktProperty assigned("X", "Y", RawFloats({1}), 1, ktProperty::FloatType, 3);
    assigned = property;
    EXPECT_EQ(assigned.GetName(), "FIPNUM");
    EXPECT_EQ(assigned.GetTimeStep(), -1);
    EXPECT_EQ(assigned.GetDataType(), ktProperty::IntType);
    EXPECT_EQ(assigned.GetData().get(), data.get());
}

// A well without a nickname is known by its own name. Setting a nickname again overwrites the
// earlier one, and names are matched by case.
TEST(ktWellManager, NickNames) {
    ktWellManager manager("WM", SmallGrid());
    EXPECT_EQ(manager.GetWellNickName("P1"), "P1");
    manager.SetWellNickName("P1", "North");
    EXPECT_EQ(manager.GetWellNickName("P1"), "North");
    manager.SetWellNickName("P1", "South");
    EXPECT_EQ(manager.GetWellNickName("P1"), "South");
    EXPECT_EQ(manager.GetWellNickName("p1"), "p1");
    manager.SetWellNickName("p1", "");
    EXPECT_EQ(manager.GetWellNickName("p1"), "");
    EXPECT_EQ(manager.GetWellNickName("P1"), "South");
    // "P1" was set twice and "p1" once, which gives two entries. Reading the nickname of an
    // unknown well adds none.
    EXPECT_EQ(manager.GetWellNickNames().GetCount(), 2);
}

TEST(ktWellManager, TestWellCollectionIsReplacedOnlyByAnotherHandle) {
    ktWellManager manager("WM", SmallGrid());
    EXPECT_TRUE(manager.GetTestWellManager().IsEmpty());
    auto first = MakeAUptr<ktTestWellCollection>();
    manager.SetTestWellCollection(first);
    EXPECT_EQ(manager.GetTestWellManager(), first);
    // One reference is the local handle and the other the manager's. Setting the same handle again
    // must leave the count at 2, and setting another must bring it back to 1.
    EXPECT_EQ(first.use_count(), 2);
    manager.SetTestWellCollection(first);
    EXPECT_EQ(first.use_count(), 2);
    auto second = MakeAUptr<ktTestWellCollection>();
    manager.SetTestWellCollection(second);
    EXPECT_EQ(first.use_count(), 1);
    EXPECT_EQ(manager.GetTestWellManager(), second);
}

// Builds a well collection without wells: the remaining arrays are empty and have count 0. Entry
// 64 of the integer array repeats the time step passed as the first argument, so the two agree.
AUptr<ktWellCollection> WellsAt(int timeStep) {
    std::vector<int> intePar(67, 0);
    intePar[64] = timeStep;
    return MakeAUptr<ktWellCollection>(timeStep, RawInts(intePar), 67, AUptrArray<char>(), 0, AUptrArray<char>(), 0,
                                       AUptrArray<char>(), 0, AUptrArray<char>(), 0, AUptrArray<char>(), 0,
                                       AUptrArray<char>(), 0);
}

// Well collections stay in the order added, here steps 3, 1, 2, unlike the property collections,
// which are sorted by step. Replacing step 1 keeps its index, 1, so the others do not move.
TEST(ktWellManager, WellCollectionsKeepTheirOrderAndReplaceATimeStep) {
    ktWellManager manager("WM", SmallGrid());
    auto a = WellsAt(3), b = WellsAt(1), c = WellsAt(2);
    EXPECT_FALSE(manager.AddWellCollection(a));
    EXPECT_FALSE(manager.AddWellCollection(b));
    EXPECT_FALSE(manager.AddWellCollection(c));
    auto b2 = WellsAt(1);
    EXPECT_TRUE(manager.AddWellCollection(b2));
    ASSERT_EQ(manager.GetWellCollectionCount(), 3);
    EXPECT_EQ(manager.GetWellCollectionAt(0), a);
    EXPECT_EQ(manager.GetWellCollectionAt(1), b2);
    EXPECT_EQ(manager.GetWellCollectionAt(2), c);
    EXPECT_EQ(manager.FindWellCollection(2), c);
    EXPECT_TRUE(manager.FindWellCollection(4).IsEmpty());
    EXPECT_THROW(manager.GetWellCollectionAt(3), CInvalidArgException);
    AUptr<IIterator1<ktWellCollection>> it = manager.CreateWellCollectionIterator();
    ASSERT_EQ(it->GetCount(), 3);
    EXPECT_EQ(it->GetAt(1), b2);
}

}  // namespace
